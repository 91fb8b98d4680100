#pragma once

#include "CatTS2000Protocol.h"
#include "CommandFramer.h"
#include "RadioInterface.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSerialPort>

#include <log4cplus/logger.h>

class LimitedLineWriter;
class QTimer;

// Makes the remote radio look like a Kenwood TS-2000 on the serial port of the "catPort"
// setting (57600 baud, 8N2), for logging and contest programs. Answers queries from a copy of
// the radio's state, turns set commands into signals and reports changes from the radio's side.
//
// The reports ("FB", "MD") are unsolicited, and a CAT program that has just sent a command
// reads whatever comes next as its reply. So a report never goes out while a command may be
// waiting for its answer: it follows a reply of ours at once, or goes out once the program has
// been silent for a while. Reports still waiting are replaced by newer ones of the same kind.
// A port whose device goes away (the other end of a virtual pair ends) is opened again once a
// second until it is back. Commands it does not know are printed on standard output ("UNKNOWN"
// and the text) under the log's limit on repeated lines.
class CatTS2000Emulator : public QObject
{
    Q_OBJECT

public:
    // Silence on the line after which waiting reports go out on their own.
    static constexpr int defaultReportIdleMs = 300;
    static constexpr int defaultReopenIntervalMs = 1000;

    explicit CatTS2000Emulator(QObject *parent = nullptr);
    ~CatTS2000Emulator() override;

    void setReportIdleInterval(int milliseconds);
    void setReopenInterval(int milliseconds);
    // How often a flood of unknown commands is counted on standard output (a second by default).
    void setUnknownCommandSummaryInterval(int milliseconds);

signals:
    void freqVfoA(int freq);
    void setTxOn();
    void setTxOff();

public slots:
    void initialize();
    void finilase();
    void readyRead();
    void error(QSerialPort::SerialPortError e);
    void radioIsOn();
    void radioIsOff();
    void setVfoA(int freq);
    void setModeA(RadioInterface::Modulation mode);
    void txOn();
    void txOff();

private:
    // False when it cannot be opened; the closed port stays, and what is sent to it is dropped.
    bool openPort(const QString &name);
    void reopen();
    void closePort();
    void sendToPort(const QByteArray &bytes);
    void handleCommands(const QList<QByteArray> &commands);
    void perform(const QByteArray &command, const CatTS2000Protocol::Outcome &outcome);

    void queueReport(const QByteArray &report);
    void scheduleReports();
    // Writes the waiting reports once the line has been silent long enough.
    void sendReportsWhenQuiet();
    bool lineIsQuiet() const;
    bool inputIsWaiting() const;
    QByteArray takeReports();

    QSerialPort *m_port = nullptr;
    CatTS2000Protocol::Radio m_radio;
    CommandFramer m_framer;
    QList<QByteArray> m_reports;
    QTimer *m_reportTimer = nullptr;
    QTimer *m_reopenTimer = nullptr;
    LimitedLineWriter *m_unknownCommands = nullptr;
    int m_reopenIntervalMs = defaultReopenIntervalMs;
    QElapsedTimer m_sinceInput;
    int m_reportIdleMs = defaultReportIdleMs;
    log4cplus::Logger m_logger;
};

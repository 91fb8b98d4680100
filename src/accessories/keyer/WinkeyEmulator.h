#pragma once

#include "KeyerBuffer.h"
#include "Task.h"
#include "WinkeyDecoder.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QSerialPort>
#include <QString>

class QTimer;

#include <log4cplus/logger.h>

// A WinKeyer on a local serial port (setting winkeyPort, 9600 8N2) for logging and contest
// programs: answers the handshake and status queries as a WinKeyer does and hands the text to
// send to the CW model, the speed to the settings and a clear-buffer command to the CW model's
// clear. Keys nothing itself. Lives in "wkThread".
//
// Like a WinKeyer it holds only a few hundred characters not yet keyed (KeyerBuffer): the
// status byte says busy while text remains and XOFF while the buffer is two thirds full, and
// is sent whenever it changes; what overflows is dropped with a log line. Each character is
// echoed once the box reports it keyed.
class WinkeyEmulator : public QObject
{
    Q_OBJECT

public:
    WinkeyEmulator();
    ~WinkeyEmulator() override;

    QString portName() const;
    // How often a port that has gone is tried again (test seam).
    void setReopenInterval(int milliseconds);

signals:
    void winkeyClearBuffer();
    void winkeyWpm(int wpm);
    void winkeyText(QString text);

public slots:
    void initialize();
    void finilase();
    void readyRead();
    void error(QSerialPort::SerialPortError e);
    // The box's CW reports: the characters it has keyed.
    void handleCwxTask(TaskPtr task);

private:
    // Opens the port; a failure is logged unless quiet.
    bool openPort(const QString &name, bool quiet);
    void reopenGonePort();
    void sendToPort(const QByteArray &bytes);
    void sendToPortChar(char byte);
    void takeText(const QByteArray &text);
    void writeReplies(const WinkeyDecoder::Result &result);
    // Writes the status byte when it differs from the one last written.
    void sendStatusIfChanged();
    // Hands a new speed on at once, and then at most once in each speed interval: a program
    // that sends speeds in a stream must not have the CW speed (and every sidetone built for
    // it) rebuilt thousands of times a second.
    void takeSpeed(int speed);
    void handOnSpeed();

    qint64 nowMs() const { return m_clock.elapsed(); }

    QSerialPort *m_port = nullptr;
    QTimer *m_reopenTimer;
    QByteArray m_input;
    int m_speed = 24;
    KeyerBuffer m_buffer;
    QElapsedTimer m_clock;
    char m_lastStatus = char(0xC0);
    // Ends the busy status of text a box without reports has keyed by now.
    QTimer *m_statusTimer;
    bool m_overflowing = false;
    static constexpr int speedIntervalMs = 100;
    QTimer *m_speedTimer;
    // A speed taken that has not been handed on yet.
    bool m_speedWaiting = false;
    log4cplus::Logger m_logger;
};

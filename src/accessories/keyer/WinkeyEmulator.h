#pragma once

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>

class QTimer;

#include <log4cplus/logger.h>

// A WinKeyer on a local serial port (setting winkeyPort, 9600 8N2) for logging and contest
// programs: answers the handshake and status queries as a WinKeyer does and hands the text to
// send to the CW model, the speed to the settings and a doubled clear-buffer command to the CW
// model's clear. Keys nothing itself. Lives in "wkThread".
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

private:
    // Opens the port; a failure is logged unless quiet.
    bool openPort(const QString &name, bool quiet);
    void reopenGonePort();
    void sendToPort(const QByteArray &bytes);
    void sendToPortChar(char byte);

    QSerialPort *m_port = nullptr;
    QTimer *m_reopenTimer;
    QByteArray m_input;
    int m_speed = 24;
    int m_clearCounter = 0;
    log4cplus::Logger m_logger;
};

#pragma once

#include "ModemLines.h"

#include <QObject>
#include <QSerialPort>
#include <QString>

#include <memory>

#include <log4cplus/logger.h>

// A PTT foot switch between DTR and CTS or DSR of the serial port of the "footSwitchPortName"
// setting: pressing it transmits with the microphone, releasing it returns to receive. Polls
// the lines every 10 ms while the port is open, every second otherwise. Whenever the port goes
// away under a held switch, the release is reported, so the transmitter never stays keyed; a
// switch the client released stays released until it is pressed anew.
class FootSwitch : public QObject
{
    Q_OBJECT

public:
    struct Intervals
    {
        int startMs = 100;
        int pollMs = 10;
        int idleMs = 1000;
    };

    explicit FootSwitch(QObject *parent = nullptr);
    ~FootSwitch() override;

    // Set before the thread starts.
    void setModemLines(std::shared_ptr<ModemLines> lines);
    void setIntervals(const Intervals &intervals);

signals:
    void footSwitchPressed();
    void footSwitchUnpressed();

public slots:
    void initialize();
    void readyRead();
    void error(QSerialPort::SerialPortError e);
    void finalise();
    // The client switched the transmitter off by itself: a switch still held keys nothing until
    // it has been let go and pressed again.
    void releaseUntilLifted();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void poll();
    void readSwitch();
    void open(const QString &name);
    // Closes the port and forgets its name; a held switch is released.
    void closePort();
    void closePortKeepingName();
    void startTimer(int milliseconds);
    void stopTimer();
    void press();
    void release();

    QSerialPort *m_port = nullptr;
    int m_timerId = 0;
    bool m_pressed = false;
    // Held down while the client released it: its letting go is no news.
    bool m_releasedWhileHeld = false;
    QString m_currentPortName;
    std::shared_ptr<ModemLines> m_lines = std::make_shared<ModemLines>();
    Intervals m_intervals;
    log4cplus::Logger m_logger;
};

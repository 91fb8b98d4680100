#pragma once

#include "CwSidetone.h"
#include "KeyerClock.h"
#include "ModemLines.h"
#include "PaddleContacts.h"
#include "Task.h"

#include <QObject>
#include <QSerialPort>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include <log4cplus/logger.h>

class AudioManager;

// A Morse paddle on the control lines of a local serial port (setting cwKeyComPort): dot on CTS,
// dash on DSR, DTR raised to feed the contacts. Each element goes to the box's keyer as a task
// and plays a local sidetone at once, so the operator hears the sending without the network's
// delay. The object lives in "CwComKeyerThread"; the paddle is polled by a plain thread of its
// own, because element timing is measured in milliseconds.
class CwComKeyer : public QObject
{
    Q_OBJECT

public:
    static constexpr int supervisionIntervalMs = 1000;
    static constexpr int idlePollMs = 10;

    explicit CwComKeyer(QObject *parent = nullptr);
    ~CwComKeyer() override;

    // Test seams, to be set before the thread starts: the port's modem lines (the paddle's
    // contacts), the clock of the polling thread and the period of the port supervision.
    void setModemLines(std::shared_ptr<ModemLines> lines);
    void setClock(std::shared_ptr<KeyerClock> clock);
    void setSupervisionInterval(int milliseconds);

    // The sidetone and timing the polling thread uses now.
    std::shared_ptr<const CwSidetone> sidetone() const;

    // Whether a polling thread runs (readable from any thread).
    bool isPolling() const { return m_polling.load(); }

signals:
    void sendTask(TaskPtr task);

public slots:
    void initialize();
    void setWpm(int wpm);
    void setPitchFreq(int freq);
    void setCwAudioLevel(int level);
    void readyRead();
    void error(QSerialPort::SerialPortError e);
    void finalise();
    // The client switched the transmitter off by itself: a paddle still closed keys nothing
    // until both contacts have opened.
    void releaseUntilLifted();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void superviseComPort();
    // Opens the port and starts polling; a failure is logged unless quiet.
    void openComPort(const QString &name, bool quiet);
    void destroyComPort();
    void startPolling();
    void stopPolling();
    void startSupervision();
    void stopSupervision();
    void rebuildSidetone();

    // The polling thread.
    void keyerStdThred(int fd);
    void keyElements(const PaddleContacts &contacts, KeyerClock::TimePoint polledAt);
    void reportPause(KeyerClock::TimePoint polledAt);
    void sendElement(const char *element);

    QSerialPort *m_port = nullptr;
    QString m_currentPortName;
    // The current port's device went away; it is tried again on every supervision round.
    bool m_portGone = false;
    int m_speed = 28;
    int m_pitch = 600;
    float m_level = 1.0f;
    // Polling thread only.
    bool m_gapSent = false;
    AudioManager *m_audioManager = nullptr;
    std::unique_ptr<std::thread> m_pollingThread;
    int m_timerId = 0;
    int m_supervisionMs = supervisionIntervalMs;

    // Swapped whole under the lock: the polling thread takes its own reference each round, so a
    // change of speed, pitch or level never tears a buffer it is playing.
    mutable std::mutex m_sidetoneMutex;
    std::shared_ptr<const CwSidetone> m_sidetone;

    std::atomic<bool> m_needTerminate{false};
    // Set by releaseUntilLifted(), cleared by the polling thread once the contacts are open.
    std::atomic<bool> m_releasedWhileClosed{false};
    std::atomic<bool> m_polling{false};
    KeyerClock::TimePoint m_lastDashOrDotTime;
    std::shared_ptr<KeyerClock> m_clock;
    std::shared_ptr<ModemLines> m_lines = std::make_shared<ModemLines>();
    log4cplus::Logger m_logger;
};

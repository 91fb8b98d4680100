/*
 * Supervises the configured paddle port from a timer on the Qt thread. Once the port opens, a
 * polling thread reads the modem lines, sleeping 10 ms between reads while the paddle is open.
 * Setting changes rebuild a shared sidetone under a mutex, and the polling thread takes its own
 * reference each round, emits a Cwx task for each dot, dash or pause mark and plays the matching
 * buffer through the AudioManager. Polling is stopped, through m_needTerminate and a wake of the
 * clock, before the port is disposed of, and finalise stops both the timer and the polling and
 * ends the thread's event loop.
 */
#include "CwComKeyer.h"

#include "AudioManager.h"
#include "Config.h"
#include "SerialPorts.h"

#include <QMetaEnum>
#include <QThread>
#include <QTimerEvent>

#include <log4cplus/loggingmacros.h>

using Protocol::CommandsCWX;

CwComKeyer::CwComKeyer(QObject *parent)
    : QObject(parent)
    , m_audioManager(AudioManager::getInstance())
    , m_lastDashOrDotTime(std::chrono::steady_clock::now())
    , m_clock(KeyerClock::steady())
    , m_logger(log4cplus::Logger::getInstance("CwComKeyer"))
{
    if (Config *config = Config::instance()) {
        // m_speed must stay above 0, because CwElementTiming::fromWpm divides by it.
        if (config->cwxWPM() > 0)
            m_speed = config->cwxWPM();
        else
            LOG4CPLUS_WARN(m_logger, "Stored CW speed " << config->cwxWPM() << " is no speed; keying at "
                                                        << m_speed << " wpm");
        // The level setting is a percentage: 50 becomes 0.5.
        m_level = static_cast<float>(config->cwxPitchLevel() / 100.0);
        m_pitch = config->cwxPitchFreq();
        connect(config, &Config::cwxWPMChanged, this, &CwComKeyer::setWpm);
        connect(config, &Config::cwxPitchFreqChanged, this, &CwComKeyer::setPitchFreq);
        connect(config, &Config::cwxPitchLevelChanged, this, &CwComKeyer::setCwAudioLevel);
    }
    // Built here so that sidetone() has a value before any polling starts.
    rebuildSidetone();
}

CwComKeyer::~CwComKeyer()
{
    // The polling thread reads the port's descriptor, so it is joined before the port is deleted.
    stopPolling();
    delete m_port;
}

void CwComKeyer::setModemLines(std::shared_ptr<ModemLines> lines)
{
    m_lines = std::move(lines);
}

void CwComKeyer::setClock(std::shared_ptr<KeyerClock> clock)
{
    m_clock = std::move(clock);
    // m_lastDashOrDotTime must come from the same clock that reportPause subtracts it from.
    m_lastDashOrDotTime = m_clock->now();
}

void CwComKeyer::setSupervisionInterval(int milliseconds)
{
    m_supervisionMs = milliseconds;
}

std::shared_ptr<const CwSidetone> CwComKeyer::sidetone() const
{
    std::lock_guard lock(m_sidetoneMutex);
    return m_sidetone;
}

void CwComKeyer::initialize()
{
    // Everything from an earlier run is torn down first. The port opens on the first supervision
    // round, one interval after this call.
    stopSupervision();
    LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO);
    stopPolling();
    destroyComPort();
    startSupervision();
}

void CwComKeyer::setWpm(int wpm)
{
    if (wpm <= 0) {
        LOG4CPLUS_WARN(m_logger, Q_FUNC_INFO << " " << wpm << " wpm is no speed; keying stays at " << m_speed
                                             << " wpm");
        return;
    }
    m_speed = wpm;
    rebuildSidetone();
}

void CwComKeyer::setPitchFreq(int freq)
{
    m_pitch = freq;
    rebuildSidetone();
}

void CwComKeyer::setCwAudioLevel(int level)
{
    m_level = static_cast<float>(level / 100.0);
    rebuildSidetone();
}

void CwComKeyer::rebuildSidetone()
{
    // Built outside the lock, so the polling thread waits at most for the pointer swap, never for
    // the sine generation.
    auto rebuilt = std::make_shared<const CwSidetone>(CwSidetone::build(m_speed, m_pitch, m_level));
    std::lock_guard lock(m_sidetoneMutex);
    m_sidetone = std::move(rebuilt);
}

void CwComKeyer::readyRead() {}

void CwComKeyer::error(QSerialPort::SerialPortError e)
{
    // Errors other than a vanished device, and errors that arrive after the port has been disposed
    // of, change nothing.
    if (!m_port || !serialPortIsGone(e))
        return;
    // Left open, a port whose device has gone reports its error on every turn of the event
    // loop. The paddle's adapter may come back under the same name.
    LOG4CPLUS_WARN(m_logger,
                   "Port " << m_currentPortName.toStdString() << " has gone; opening it again once a second");
    stopPolling();
    disposeOfSerialPort(m_port);
    // m_currentPortName is kept, so superviseComPort sees the same name and reopens the port
    // quietly.
    m_portGone = true;
}

void CwComKeyer::finalise()
{
    stopSupervision();
    stopPolling();
    destroyComPort();
    thread()->quit();
    LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO);
}

void CwComKeyer::releaseUntilLifted()
{
    m_releasedWhileClosed = true;
    LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO << " a closed paddle keys again once it has opened");
}

void CwComKeyer::startSupervision()
{
    m_timerId = startTimer(m_supervisionMs, Qt::CoarseTimer);
}

void CwComKeyer::stopSupervision()
{
    if (m_timerId != 0) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
}

void CwComKeyer::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timerId) {
        QObject::timerEvent(event);
        return;
    }
    // The next round starts one interval after this one ends, so a slow open never queues up
    // rounds.
    stopSupervision();
    superviseComPort();
    startSupervision();
}

void CwComKeyer::superviseComPort()
{
    const Config *config = Config::instance();
    const QString name = config ? config->cwKeyComPort() : QString();
    // Same name as in the last round: only a port whose device went away is tried again, without
    // logging each failure.
    if (name == m_currentPortName) {
        if (m_portGone && !m_port)
            openComPort(name, true);
        return;
    }
    // Example: the setting moves from COM3 to COM4 while COM3 is open. This round disposes of COM3
    // and clears the current name, and the next round opens COM4. A name that failed to open (no
    // port, not gone) is replaced within the same round.
    if (name.isEmpty() || m_port || m_portGone) {
        // Cleared, or another port: this one goes now, the new one opens on the next round.
        stopPolling();
        destroyComPort();
        return;
    }
    openComPort(name, false);
}

void CwComKeyer::openComPort(const QString &name, bool quiet)
{
    // The name becomes current even if the open fails.
    m_port = new QSerialPort(name);
    m_currentPortName = name;
    connect(m_port, &QSerialPort::readyRead, this, &CwComKeyer::readyRead);
    if (!m_port->open(QIODevice::ReadOnly)) {
        // The name stays current: unless its device went away while open, it is not tried
        // again until the setting changes.
        if (!quiet) {
            LOG4CPLUS_ERROR(m_logger, "open device error: " << m_port->errorString().toStdString()
                                                            << ". Device path" << name.toStdString());
        }
        delete m_port;
        m_port = nullptr;
        return;
    }
    if (m_portGone)
        LOG4CPLUS_INFO(m_logger, "Port " << name.toStdString() << " is back");
    m_portGone = false;
    // The lines are set before polling starts, so the first read already sees fed contacts.
    m_lines->setRequestToSend(*m_port, false);
    m_lines->setDataTerminalReady(*m_port, true);
    // Connected only after a successful open, so errors from a failed open never reach error().
    connect(m_port, &QSerialPort::errorOccurred, this, &CwComKeyer::error);
    startPolling();
}

void CwComKeyer::destroyComPort()
{
    LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO);
    disposeOfSerialPort(m_port);
    m_currentPortName.clear();
    m_portGone = false;
}

void CwComKeyer::startPolling()
{
    // At most one polling thread exists at a time.
    stopPolling();
    m_needTerminate = false;
    m_polling = true;
    // The descriptor is taken here on the owner's thread, and the polling thread works only with
    // it. A value of -1 makes that thread log and return at once.
    const int fd = m_port ? ModemLines::descriptorOf(*m_port) : -1;
    m_pollingThread = std::make_unique<std::thread>([this, fd] { keyerStdThred(fd); });
}

void CwComKeyer::stopPolling()
{
    if (!m_pollingThread)
        return;
    // The port is closed only after this: the polling thread never reads a closed port.
    m_needTerminate = true;
    // Woken so that a thread asleep in sleepUntil can see m_needTerminate without first sleeping
    // out its element or idle period.
    m_clock->wake();
    if (m_pollingThread->joinable())
        m_pollingThread->join();
    m_pollingThread.reset();
    m_polling = false;
}

void CwComKeyer::keyerStdThred(int fd)
{
    LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO);
    if (fd < 0) {
        LOG4CPLUS_ERROR(m_logger, "SerialPort is null");
        return;
    }
    if (!m_audioManager) {
        LOG4CPLUS_ERROR(m_logger, "AudioManager is null");
        return;
    }
    while (!m_needTerminate) {
        const KeyerClock::TimePoint polledAt = m_clock->now();
        const PaddleContacts contacts = PaddleContacts::fromModemLines(m_lines->read(fd));
        const bool closed = contacts.dot || contacts.dash;
        // After releaseUntilLifted, a paddle that is still closed keys nothing. The flag clears
        // only on a read with both contacts open.
        if (closed && !m_releasedWhileClosed) {
            keyElements(contacts, polledAt);
            // keyElements has already slept through the element, so the contacts are read again at
            // once, without the idle sleep.
            continue;
        }
        if (!closed)
            m_releasedWhileClosed = false;
        reportPause(polledAt);
        // Measured from the read rather than from now, so the time spent reading and reporting
        // counts toward the 10 ms.
        m_clock->sleepUntil(polledAt + std::chrono::milliseconds(idlePollMs));
    }
    LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO << " exit");
}

void CwComKeyer::keyElements(const PaddleContacts &contacts, KeyerClock::TimePoint polledAt)
{
    // Taken once for both elements: a change of speed meanwhile applies from the next round.
    const std::shared_ptr<const CwSidetone> sound = sidetone();
    // With both contacts closed, a dot and then a dash go out in one round. Example at 24 wpm:
    // dotLen2 of 100 ms plus dashLenDotLen of 200 ms gives a wait of 300 ms from polledAt.
    int wait = 0;
    if (contacts.dot) {
        sendElement(".");
        m_audioManager->playCwKey(sound->dotSoundBuffer);
        wait = sound->timing.dotLen2;
    }
    if (contacts.dash) {
        sendElement("-");
        m_audioManager->playCwKey(sound->dashSoundBuffer);
        wait += sound->timing.dashLenDotLen;
    }
    // The contacts are not read again before the element and its space are over.
    m_clock->sleepUntil(polledAt + std::chrono::milliseconds(wait));
    m_gapSent = false;
    // Pauses are measured from here, the end of the last element's trailing space.
    m_lastDashOrDotTime = m_clock->now();
}

void CwComKeyer::reportPause(KeyerClock::TimePoint polledAt)
{
    // Once a word gap has been sent, nothing more is reported until the next element.
    if (m_gapSent)
        return;
    const int dotLen = sidetone()->timing.dotLen;
    const double pause = std::chrono::duration<double, std::milli>(polledAt - m_lastDashOrDotTime).count();
    const int pauseMs = static_cast<int>(pause);
    // Example at 24 wpm (dotLen 50): a pause of 51 to 74 ms sends "]", and more than 75 ms sends
    // "]]". The first idle poll after start also sends "]]", since m_lastDashOrDotTime was set at
    // construction or in setClock.
    if (dotLen < pauseMs && pauseMs < dotLen + dotLen / 2) {
        sendElement("]");
    } else if (pause > dotLen + dotLen / 2) {
        m_gapSent = true;
        sendElement("]]");
    }
}

void CwComKeyer::sendElement(const char *element)
{
    // One task per mark, whether ".", "-", "]" or "]]", all under SequenceDashDot.
    emit sendTask(std::make_shared<Task>(Protocol::Destination::Cwx, CommandsCWX::SequenceDashDot,
                                         QString::fromLatin1(element)));
}

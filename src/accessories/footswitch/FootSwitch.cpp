/*
 * Watches a foot switch through the modem lines of a serial port, driven by a Qt timer that
 * timerEvent() kills on its first event, so each poll arms exactly one next poll. initialize()
 * closes any port and arms the first poll. Each poll() opens the configured port, reads the lines,
 * or idles. Line reads and line setting go through the shared ModemLines object. press() and
 * release() keep m_pressed in step with the lines and emit the signals, while m_releasedWhileHeld,
 * set by releaseUntilLifted(), swallows one release signal.
 */
#include "FootSwitch.h"

#include "Config.h"
#include "SerialPorts.h"

#include <QThread>
#include <QTimerEvent>

#include <utility>

#include <log4cplus/loggingmacros.h>

FootSwitch::FootSwitch(QObject *parent)
    : QObject(parent)
    , m_logger(log4cplus::Logger::getInstance("FootSwitch"))
{
    LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO << " "
                                          << "connect PTT pin to DSR (com port pin 6)");
    // Without a Config instance nothing calls initialize() here, so polling starts only when a
    // caller runs it.
    if (Config *config = Config::instance())
        connect(config, &Config::footSwitchPortNameChanged, this, &FootSwitch::initialize);
}

FootSwitch::~FootSwitch() = default;

void FootSwitch::setModemLines(std::shared_ptr<ModemLines> lines)
{
    m_lines = std::move(lines);
}

void FootSwitch::setIntervals(const Intervals &intervals)
{
    m_intervals = intervals;
}

void FootSwitch::initialize()
{
    LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO);
    stopTimer();
    closePort();
    // closePort() has just cleared m_currentPortName, so the first poll, startMs later (100 ms by
    // default), sees any configured name as new and opens it.
    startTimer(m_intervals.startMs);
}

void FootSwitch::startTimer(int milliseconds)
{
    // m_timerId stays 0 when Qt cannot start the timer, and stopTimer() treats 0 as no timer.
    m_timerId = QObject::startTimer(milliseconds, Qt::CoarseTimer);
}

void FootSwitch::stopTimer()
{
    if (m_timerId)
        killTimer(m_timerId);
    m_timerId = 0;
}

void FootSwitch::timerEvent(QTimerEvent *event)
{
    // Events of other timers go to the base class.
    if (event->timerId() != m_timerId)
        return QObject::timerEvent(event);
    stopTimer();
    poll();
}

void FootSwitch::poll()
{
    const Config *config = Config::instance();
    const QString name = config ? config->footSwitchPortName() : QString();
    // Same name: with an open port the lines are read and the next poll comes pollMs later. With
    // no port (empty setting, failed opening, or a vanished port kept by name) it idles, so a
    // failed port is not retried until the setting changes.
    if (name == m_currentPortName) {
        if (m_port) {
            readSwitch();
            startTimer(m_intervals.pollMs);
        } else {
            startTimer(m_intervals.idleMs);
        }
        return;
    }
    // A changed name with no port open is opened at once; an empty setting just idles.
    if (!m_port) {
        if (name.isEmpty())
            startTimer(m_intervals.idleMs);
        else
            open(name);
        return;
    }
    // A new name with the old port still open: the change of the setting runs initialize(),
    // which closes it and starts polling again.
    if (name.isEmpty())
        closePort();
}

void FootSwitch::readSwitch()
{
    const QSerialPort::PinoutSignals lines = m_lines->read(ModemLines::descriptorOf(*m_port));
    // Either CTS or DSR counts as held, so the switch may be wired to either pin; only a change of
    // state emits a signal.
    const bool active = lines & (QSerialPort::ClearToSendSignal | QSerialPort::DataSetReadySignal);
    if (active && !m_pressed)
        press();
    else if (!active && m_pressed)
        release();
}

void FootSwitch::open(const QString &name)
{
    // The name is recorded before opening, so a failed opening leaves the name set and poll()
    // idles instead of retrying each time.
    m_port = new QSerialPort(name, this);
    m_currentPortName = name;
    connect(m_port, &QSerialPort::readyRead, this, &FootSwitch::readyRead);
    if (!m_port->open(QIODevice::ReadOnly)) {
        LOG4CPLUS_ERROR(m_logger, "open device error: " << m_port->errorString().toStdString()
                                                        << ". Device path" << name.toStdString());
        delete m_port;
        m_port = nullptr;
        startTimer(m_intervals.idleMs);
        return;
    }
    // DTR feeds the switch.
    m_lines->setRequestToSend(*m_port, false);
    m_lines->setDataTerminalReady(*m_port, true);
    // Errors are connected only after a successful opening; a failed opening is handled by the log
    // and the idle timer alone.
    connect(m_port, &QSerialPort::errorOccurred, this, &FootSwitch::error);
    startTimer(m_intervals.pollMs);
}

void FootSwitch::closePort()
{
    closePortKeepingName();
    m_currentPortName.clear();
}

void FootSwitch::closePortKeepingName()
{
    if (m_port)
        LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO << " " << m_currentPortName.toStdString());
    disposeOfSerialPort(m_port);
    // Nobody can release a switch on a port that is gone.
    if (m_pressed)
        release();
}

void FootSwitch::press()
{
    m_pressed = true;
    emit footSwitchPressed();
}

void FootSwitch::release()
{
    m_pressed = false;
    // std::exchange tests and clears the flag together: one release after releaseUntilLifted() is
    // swallowed, and later presses signal as usual.
    if (std::exchange(m_releasedWhileHeld, false))
        return;
    emit footSwitchUnpressed();
}

void FootSwitch::releaseUntilLifted()
{
    // Only a switch currently held is marked, and marking twice does nothing.
    if (!m_pressed || m_releasedWhileHeld)
        return;
    m_releasedWhileHeld = true;
    LOG4CPLUS_INFO(m_logger, "Released while held: let go of the switch and press it again to transmit");
}

void FootSwitch::readyRead()
{
    // The switch is read from the lines only; incoming bytes are discarded so they do not pile up
    // in the port.
    if (m_port)
        m_port->readAll();
}

void FootSwitch::error(QSerialPort::SerialPortError e)
{
    if (e == QSerialPort::NoError)
        return;
    LOG4CPLUS_WARN(m_logger, Q_FUNC_INFO << " " << int(e));
    if (serialPortIsGone(e)) {
        // Gone (unplugged): its lines cannot be read any more. Polling idles until the setting
        // changes, as after a failed opening.
        closePortKeepingName();
        return;
    }
    // A failing port no longer tells whether the switch is held.
    if (m_pressed && e != QSerialPort::TimeoutError)
        release();
}

void FootSwitch::finalise()
{
    // Closing first emits the release of a held switch before the event loop is told to quit and
    // the poll timer is killed.
    closePort();
    thread()->quit();
    stopTimer();
}

/*
 * Presents a WinKeyer on the port of the winkeyPort setting. readyRead() runs received bytes
 * through WinkeyDecoder, hands speeds, clears and text on as signals, and writes the decoder's
 * replies. A KeyerBuffer tracks text not keyed yet. handleCwxTask() learns what the box keyed and
 * echoes it. The status byte is resent whenever it differs from m_lastStatus, the byte the host
 * last saw. Three timers serve the emulator: one rate-limits speed signals, one fires when a
 * buffer without reports should count as done, and one reopens a port whose device has gone.
 */
#include "WinkeyEmulator.h"

#include "Config.h"
#include "SerialPorts.h"
#include "WinkeyDecoder.h"

#include <QMetaEnum>
#include <QThread>
#include <QTimer>

#include <log4cplus/loggingmacros.h>

WinkeyEmulator::WinkeyEmulator()
    : m_reopenTimer(new QTimer(this))
    , m_statusTimer(new QTimer(this))
    , m_speedTimer(new QTimer(this))
    , m_logger(log4cplus::Logger::getInstance("WinkeyEmulator"))
{
    m_clock.start();
    m_statusTimer->setSingleShot(true);
    m_speedTimer->setSingleShot(true);
    // At most one speed signal per interval: takeSpeed() emits at once when this timer is idle,
    // otherwise handOnSpeed() emits the latest speed when it runs out.
    m_speedTimer->setInterval(speedIntervalMs);
    connect(m_speedTimer, &QTimer::timeout, this, &WinkeyEmulator::handOnSpeed);
    connect(m_statusTimer, &QTimer::timeout, this, &WinkeyEmulator::sendStatusIfChanged);
    m_reopenTimer->setSingleShot(true);
    // Retry interval for a gone port, changed by setReopenInterval().
    m_reopenTimer->setInterval(1000);
    connect(m_reopenTimer, &QTimer::timeout, this, &WinkeyEmulator::reopenGonePort);
    if (Config *config = Config::instance()) {
        connect(config, &Config::winkeyPortChanged, this, &WinkeyEmulator::initialize);
        // A speed set by the logging program becomes the stored CW speed.
        connect(this, &WinkeyEmulator::winkeyWpm, config, &Config::setCwxWPM);
    }
}

WinkeyEmulator::~WinkeyEmulator()
{
    delete m_port;
}

QString WinkeyEmulator::portName() const
{
    return m_port ? m_port->portName() : QString();
}

void WinkeyEmulator::setReopenInterval(int milliseconds)
{
    m_reopenTimer->setInterval(milliseconds);
}

void WinkeyEmulator::initialize()
{
    LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO);
    // Stops pending retries and drops the current port before opening the newly configured one; an
    // empty setting leaves the emulator without a port.
    m_reopenTimer->stop();
    disposeOfSerialPort(m_port);
    const Config *config = Config::instance();
    const QString name = config ? config->winkeyPort() : QString();
    if (!name.isEmpty())
        openPort(name, false);
}

bool WinkeyEmulator::openPort(const QString &name, bool quiet)
{
    // A child, as the other accessories' ports are, so that it is found among the keyer's.
    m_port = new QSerialPort(name, this);
    m_port->setBaudRate(QSerialPort::Baud9600, QSerialPort::AllDirections);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setStopBits(QSerialPort::TwoStop);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    connect(m_port, &QSerialPort::readyRead, this, &WinkeyEmulator::readyRead);
    // Only a port that opened has its errors routed to error().
    if (m_port->open(QIODevice::ReadWrite)) {
        connect(m_port, &QSerialPort::errorOccurred, this, &WinkeyEmulator::error);
        return true;
    }
    // Retries from reopenGonePort() pass quiet, so a device that stays away does not log on every
    // attempt.
    if (!quiet) {
        LOG4CPLUS_ERROR(m_logger, "void WinkeyEmulator::initialize() open device error: "
                                          << m_port->errorString().toStdString() << ". Device path"
                                          << name.toStdString());
    }
    disposeOfSerialPort(m_port);
    return false;
}

void WinkeyEmulator::reopenGonePort()
{
    const Config *config = Config::instance();
    const QString name = config ? config->winkeyPort() : QString();
    if (name.isEmpty())
        return;
    // Each failure rearms the single-shot timer, so retries go on until the port opens, the
    // setting empties, or initialize() or finilase() stops the timer.
    if (!openPort(name, true)) {
        m_reopenTimer->start();
        return;
    }
    LOG4CPLUS_INFO(m_logger, "Port " << name.toStdString() << " is back");
}

void WinkeyEmulator::finilase()
{
    LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO);
    // Timers stop before the port goes, so no status write, speed signal or reopen follows.
    m_reopenTimer->stop();
    m_statusTimer->stop();
    m_speedTimer->stop();
    disposeOfSerialPort(m_port);
    thread()->quit();
}

void WinkeyEmulator::readyRead()
{
    if (!m_port)
        return;
    // Bytes of an incomplete command stay in m_input for the next read.
    m_input.append(m_port->readAll());
    const WinkeyDecoder::Result result = WinkeyDecoder::decode(m_input);
    for (const int rejected : result.rejectedSpeeds) {
        LOG4CPLUS_WARN(m_logger, Q_FUNC_INFO << " speed byte " << rejected
                                             << " is no speed of this keyer; the speed stays " << m_speed);
    }
    // Of several speeds in one read, only the last is applied.
    if (!result.speeds.isEmpty())
        takeSpeed(result.speeds.last());
    if (result.clears > 0) {
        // Repeated clears in one read stop the same keying: one request is enough.
        m_buffer.clear();
        // Clearing the overflow mark makes the next drop log its warning again.
        m_overflowing = false;
        emit winkeyClearBuffer();
    }
    // The decoder empties its text at each clear, so what remains followed the last clear and
    // belongs in the emptied buffer.
    takeText(result.text);
    writeReplies(result);
    // Reports a status change caused by the new text and rearms the status timer.
    sendStatusIfChanged();
}

void WinkeyEmulator::takeText(const QByteArray &text)
{
    if (text.isEmpty())
        return;
    const KeyerBuffer::Taken taken = m_buffer.take(text, m_speed, nowMs());
    // Logged once per overflow run; m_overflowing stays set while successive takes keep dropping.
    if (taken.dropped > 0 && !m_overflowing) {
        LOG4CPLUS_WARN(m_logger, "Keyer buffer full (" << m_buffer.capacity() << " characters): dropping "
                                                       << taken.dropped
                                                       << " characters, and what follows until it has room");
    }
    m_overflowing = taken.dropped > 0;
    if (taken.text.isEmpty())
        return;
    LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO << " CW text " << taken.text.toStdString());
    emit winkeyText(QString::fromUtf8(taken.text));
}

void WinkeyEmulator::writeReplies(const WinkeyDecoder::Result &result)
{
    for (qsizetype i = 0; i < result.replies.size(); ++i) {
        QByteArray reply = result.replies.at(i);
        // A status request gets the status at the moment of writing in place of the decoder's idle
        // byte. A busy answer keeps its byte but records it, so sendStatusIfChanged() later sends
        // the real status if it differs.
        if (result.statusReplies.contains(i)) {
            m_lastStatus = m_buffer.status(nowMs());
            reply = QByteArray(1, m_lastStatus);
        } else if (result.busyReplies.contains(i)) {
            // The host now takes the keyer as busy: if it is not, the status that follows says so.
            m_lastStatus = WinkeyDecoder::statusBusy;
        }
        if (reply.size() == 1)
            sendToPortChar(reply.at(0));
        else
            sendToPort(reply);
    }
}

void WinkeyEmulator::takeSpeed(int speed)
{
    // m_speed changes at once, so the text of the same read is timed at the new speed even while
    // its signal waits.
    m_speed = speed;
    m_speedWaiting = true;
    if (!m_speedTimer->isActive())
        handOnSpeed();
}

void WinkeyEmulator::handOnSpeed()
{
    if (!m_speedWaiting)
        return;
    m_speedWaiting = false;
    emit winkeyWpm(m_speed);
    m_speedTimer->start();
}

void WinkeyEmulator::handleCwxTask(TaskPtr task)
{
    if (!task || task->destination() != Protocol::Destination::Cwx
        || task->commandAs<Protocol::CommandsCWX>() != Protocol::CommandsCWX::Text)
        return;
    QByteArray keyed = task->data().toString().toUtf8();
    // ']' bytes are stripped first, so they are neither counted as keyed nor echoed.
    keyed.replace(']', QByteArray());
    // Only this buffer's characters are echoed, from the front: with 3 pending and 5 reported, the
    // first 3 go out.
    const int ours = m_buffer.keyed(int(keyed.size()), nowMs());
    // Echoed as a WinKeyer echoes: each character once it has gone out.
    if (ours > 0)
        sendToPort(keyed.left(ours));
    sendStatusIfChanged();
}

void WinkeyEmulator::sendStatusIfChanged()
{
    const qint64 now = nowMs();
    const char status = m_buffer.status(now);
    if (status != m_lastStatus) {
        m_lastStatus = status;
        sendToPortChar(status);
    }
    const qint64 end = m_buffer.estimatedEndMs();
    // While text is pending the timer fires one millisecond after the estimated end, when
    // pending() reads 0 and the idle status goes out; an end already past fires after 1 ms.
    if (end >= 0)
        m_statusTimer->start(int(std::max<qint64>(end - now + 1, 1)));
    else
        m_statusTimer->stop();
}

void WinkeyEmulator::error(QSerialPort::SerialPortError e)
{
    LOG4CPLUS_DEBUG(m_logger,
                    Q_FUNC_INFO << " " << QMetaEnum::fromType<QSerialPort::SerialPortError>().valueToKey(e));
    // Other errors are only logged and the port stays open.
    if (!m_port || !serialPortIsGone(e))
        return;
    // Left open, a port whose device has gone reports its error on every turn of the event
    // loop. The other end of a virtual pair may come back under the same name.
    LOG4CPLUS_WARN(m_logger, "Port " << m_port->portName().toStdString()
                                     << " has gone; opening it again once a second");
    disposeOfSerialPort(m_port);
    m_reopenTimer->start();
}

void WinkeyEmulator::sendToPort(const QByteArray &bytes)
{
    LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO << " " << bytes.toHex(' ').toStdString());
    // Without a port writes are dropped, as while a gone port waits to be reopened.
    if (!bytes.isEmpty() && m_port)
        m_port->write(bytes);
}

void WinkeyEmulator::sendToPortChar(char byte)
{
    if (m_port)
        m_port->write(&byte, 1);
}

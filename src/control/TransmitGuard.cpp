/*
 * Keeps each transmit holder as one bit of a mask, alongside the box's last report, and switches
 * the transmitter off when a continuous transmission outlasts the time-out or when the box
 * transmits after a link-up that nothing here has keyed. Each change goes through hold, release or
 * a box or link report. Each of these notes whether anything transmitted before and passes that to
 * followTransmission, which starts the elapsed clock and arms a single-shot timer on the rise and
 * stops the timer on the fall. After leave, hold is ignored and followTransmission does nothing.
 */
#include "TransmitGuard.h"

#include <QStringList>

#include <log4cplus/loggingmacros.h>

#include <algorithm>

using Protocol::Destination;

namespace {

std::string durationText(std::chrono::milliseconds duration)
{
    // Example: 180000 ms is 180 s, whole minutes, and reads "3 min"; 90000 ms reads "90000 ms",
    // and anything under a minute stays in milliseconds.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
    if (seconds >= 60 && seconds % 60 == 0)
        return std::to_string(seconds / 60) + " min";
    return std::to_string(duration.count()) + " ms";
}

} // namespace

TransmitGuard::TransmitGuard(QObject *parent)
    : QObject(parent)
    , m_logger(log4cplus::Logger::getInstance("TransmitGuard"))
{
    m_timer.setSingleShot(true);
    // A coarse timer may be 5 % late: nine seconds over three minutes.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &TransmitGuard::timeOut);
}

void TransmitGuard::setTimeout(std::chrono::milliseconds timeout)
{
    // A negative time-out becomes zero, which armTimeout takes as no limit. A running transmission
    // is re-armed against its start, so 2 min in with a new 1 min limit the timer fires at once.
    m_timeout = std::max(timeout, std::chrono::milliseconds::zero());
    if (transmitting() && !m_leaving)
        armTimeout();
}

void TransmitGuard::setTimeoutMinutes(int minutes)
{
    setTimeout(std::chrono::minutes(minutes));
}

QString TransmitGuard::holders() const
{
    // The log text follows this list's order, not the bit values; the box is appended last.
    static const QList<QPair<Source, QString>> names{
            {Panel, QStringLiteral("panel")},    {Tci, QStringLiteral("TCI")},
            {Cat, QStringLiteral("CAT")},        {FootSwitch, QStringLiteral("foot switch")},
            {Paddle, QStringLiteral("paddle")},  {CwText, QStringLiteral("CW text")},
            {Rigctl, QStringLiteral("rigctld")},
    };
    QStringList held;
    for (const auto &[source, name] : names) {
        if (m_held & source)
            held.append(name);
    }
    if (m_boxTransmits)
        held.append(QStringLiteral("the box"));
    return held.isEmpty() ? QStringLiteral("nothing") : held.join(QStringLiteral(", "));
}

void TransmitGuard::panelTxOn()
{
    hold(Panel);
}

void TransmitGuard::panelTxOff()
{
    release(Panel);
}

void TransmitGuard::tciTxOn()
{
    hold(Tci);
}

void TransmitGuard::tciTxOff()
{
    release(Tci);
}

void TransmitGuard::catTxOn()
{
    hold(Cat);
}

void TransmitGuard::catTxOff()
{
    release(Cat);
}

void TransmitGuard::rigctlTxOn()
{
    hold(Rigctl);
}

void TransmitGuard::rigctlTxOff()
{
    release(Rigctl);
}

void TransmitGuard::footSwitchPressed()
{
    hold(FootSwitch);
}

void TransmitGuard::footSwitchReleased()
{
    release(FootSwitch);
}

void TransmitGuard::followPaddle(TaskPtr task)
{
    if (!task)
        return;
    const QString element = task->data().toString();
    if (element == QLatin1String(".") || element == QLatin1String("-"))
        hold(Paddle);
    else if (element == QLatin1String("]]"))
        release(Paddle);
}

void TransmitGuard::followCwText(bool keying)
{
    keying ? hold(CwText) : release(CwText);
}

void TransmitGuard::hold(Source source)
{
    // After leave nothing can be held any more, while release still clears bits.
    if (m_leaving)
        return;
    const bool was = transmitting();
    m_held |= source;
    // Set even when the source already held, so boxTxOn treats the box's transmit as ours.
    m_keyedSinceLinkUp = true;
    followTransmission(was);
}

void TransmitGuard::release(Source source)
{
    const bool was = transmitting();
    m_held &= ~unsigned(source);
    followTransmission(was);
}

void TransmitGuard::boxTxOn()
{
    const bool was = transmitting();
    m_boxTransmits = true;
    // Only a transmit report after linkUp with no hold since then. The off is sent, but
    // m_boxTransmits stays true until the box reports off, so the time-out is armed meanwhile.
    if (m_linkUp && !m_keyedSinceLinkUp && m_held == 0 && !m_leaving) {
        LOG4CPLUS_INFO(m_logger, "The box transmits, and nothing here has keyed it since the link came up: "
                                 "CW stopped, transmit off");
        sendTransmitOff(true);
        emit transmitReleased(RadioInterface::TransmitLeftOn, 0);
    }
    followTransmission(was);
}

void TransmitGuard::boxTxOff()
{
    const bool was = transmitting();
    m_boxTransmits = false;
    followTransmission(was);
}

void TransmitGuard::linkUp()
{
    m_linkUp = true;
    // Any box transmit report before the next local key now counts as left on.
    m_keyedSinceLinkUp = false;
}

void TransmitGuard::linkDown()
{
    // The box may go on transmitting, but nothing it reports counts until it is back.
    const bool was = transmitting();
    m_linkUp = false;
    m_boxTransmits = false;
    followTransmission(was);
}

void TransmitGuard::leave()
{
    m_leaving = true;
    m_timer.stop();
    emit releaseSources();
}

void TransmitGuard::followTransmission(bool wasTransmitting)
{
    if (m_leaving)
        return;
    const bool now = transmitting();
    if (now && !wasTransmitting) {
        m_transmittingFor.start();
        armTimeout();
    } else if (!now && wasTransmitting) {
        m_timer.stop();
    }
}

void TransmitGuard::armTimeout()
{
    if (m_timeout <= std::chrono::milliseconds::zero()) {
        m_timer.stop();
        return;
    }
    // Measured from the rise in followTransmission, so re-arming keeps the original start.
    const auto elapsed
            = std::chrono::milliseconds(m_transmittingFor.isValid() ? m_transmittingFor.elapsed() : 0);
    m_timer.start(std::max(m_timeout - elapsed, std::chrono::milliseconds::zero()));
}

void TransmitGuard::timeOut()
{
    LOG4CPLUS_INFO(m_logger, "Transmit time-out after "
                                     << durationText(m_timeout) << " of continuous transmission (held by "
                                     << holders().toStdString() << "): transmit off, every source released");
    sendTransmitOff(true);
    // Cleared directly rather than by release, so followTransmission does not run here; only the
    // box's own report decides whether another period starts.
    m_held = 0;
    emit releaseSources();
    emit transmitReleased(RadioInterface::TransmitTimedOut,
                          int(std::chrono::duration_cast<std::chrono::seconds>(m_timeout).count()));
    // A box that still reports transmitting when another period is over is told again.
    if (transmitting()) {
        m_transmittingFor.start();
        armTimeout();
    }
}

void TransmitGuard::sendTransmitOff(bool stopCw)
{
    // The CW buffer is stopped before transmit off is sent.
    if (stopCw)
        emit sendTask(std::make_shared<Task>(Destination::Cwx, Protocol::CommandsCWX::StopClearBuffer));
    emit sendTask(
            std::make_shared<Task>(Destination::RadioSettings, Protocol::CommandsRadioSettings::Tx, false));
}

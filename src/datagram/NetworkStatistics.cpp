/*
 * Gathers the audio link's counters under one mutex. Latency samples feed the level, the jitter
 * estimate and a running mean. Byte counts are summed until calculateRate turns them into rates
 * and zeroes them. Datagram counts update the loss percentage after every change. publishFigures
 * reads and resets the latency mean, and clearCounters zeroes the counters but keeps the level,
 * its last change time and the clock offset.
 */
#include "NetworkStatistics.h"

#include <QDateTime>

#include <cmath>
#include <limits>

namespace {

// Counters stop at the largest int instead of overflowing.
int saturatingAdd(int a, int b)
{
    // Summed in 64 bits so the comparison itself cannot overflow: INT_MAX + 1 gives INT_MAX.
    const qint64 sum = qint64(a) + qint64(b);
    if (sum > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (sum < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(sum);
}

} // namespace

NetworkStatistics::NetworkStatistics(QObject *parent)
    : QObject(parent)
    , m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{}

void NetworkStatistics::init(RadioInterface *gui)
{
    if (!gui)
        return;
    connect(this, &NetworkStatistics::signalLevel, gui, &RadioInterface::signalLevel,
            Qt::ConnectionType(Qt::AutoConnection | Qt::UniqueConnection));
    connect(this, &NetworkStatistics::linkFigures, gui, &RadioInterface::linkFigures,
            Qt::ConnectionType(Qt::AutoConnection | Qt::UniqueConnection));
}

void NetworkStatistics::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

RadioInterface::NetworkQuality NetworkStatistics::levelFor(int ms)
{
    // A negative latency also lands here, as excellent.
    if (ms <= 10)
        return RadioInterface::Excelent;
    if (ms <= 50)
        return RadioInterface::Good;
    if (ms <= 100)
        return RadioInterface::Mid;
    return RadioInterface::Bad;
}

double NetworkStatistics::lossPercent(int dropped, int received)
{
    // Loss is measured against the received count only, so 5 dropped and 5 received give 100.
    // Example: 1 of 3 is 33.333, times 100 is 3333.3, truncated to 3333, divided back to 33.33.
    if (received <= 0)
        return 0.0;
    return std::trunc(double(dropped) * 100.0 / double(received) * 100.0) / 100.0;
}

void NetworkStatistics::newLattency(int ms)
{
    RadioInterface::NetworkQuality changedTo;
    {
        QMutexLocker lock(&m_mutex);
        // Moves a sixteenth of the way toward each change: jitter 0, last 20 ms and now 36 ms give
        // 0 + (16 - 0) / 16 = 1 ms. The first sample after a clear has no predecessor and leaves
        // the jitter unchanged.
        if (m_hasLattency)
            m_jitterMs += (std::abs(double(ms) - double(m_lattency)) - m_jitterMs) / 16.0;
        m_hasLattency = true;
        m_lattencySum += ms;
        ++m_lattencyCount;
        m_lattency = ms;
        if (ms > m_maxLattency)
            m_maxLattency = ms;
        const qint64 now = m_clock();
        // Within 1500 ms of the last level change the level stays, though the sample was already
        // counted above. m_lastLevelChange starts at 0, so with the default epoch clock the first
        // sample passes.
        if (now - m_lastLevelChange < levelHoldMs)
            return;
        changedTo = levelFor(ms);
        if (changedTo == m_level)
            return;
        m_level = changedTo;
        m_lastLevelChange = now;
    }
    // Emitted after the lock is released, so a directly connected receiver can call level()
    // without deadlocking on the mutex.
    emit signalLevel(changedTo);
}

void NetworkStatistics::linkLost()
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_level == RadioInterface::None)
            return;
        // m_lastLevelChange is left alone, so the next latency sets a level again unless the last
        // change was under 1500 ms ago.
        m_level = RadioInterface::None;
    }
    emit signalLevel(RadioInterface::None);
}

void NetworkStatistics::receivedBytes(int count)
{
    QMutexLocker lock(&m_mutex);
    m_receivedBytes = saturatingAdd(m_receivedBytes, count);
}

void NetworkStatistics::sendedBytes(int count)
{
    QMutexLocker lock(&m_mutex);
    m_sentBytes = saturatingAdd(m_sentBytes, count);
}

void NetworkStatistics::calculateRate(float seconds)
{
    if (!(seconds > 0.0f))
        return;
    QMutexLocker lock(&m_mutex);
    // Bytes counted at 16 each are divided by 1000 first, as integers: 80000 counted over 0.5 s
    // gives 80 / 0.5 = 160.
    m_rxRate = static_cast<int>(static_cast<float>(m_receivedBytes / 1000) / seconds);
    m_txRate = static_cast<int>(static_cast<float>(m_sentBytes / 1000) / seconds);
    m_receivedBytes = 0;
    m_sentBytes = 0;
    emit rxRateChanged();
    emit txRateChanged();
}

void NetworkStatistics::incrementReceivedDatagrams()
{
    QMutexLocker lock(&m_mutex);
    m_receivedDatagrams = saturatingAdd(m_receivedDatagrams, 1);
    emit receivedDatagramsChanged();
    m_errors = lossPercent(m_droppedDatagrams, m_receivedDatagrams);
    emit errorsChanged();
}

void NetworkStatistics::droppedDatagramsCount(int count)
{
    QMutexLocker lock(&m_mutex);
    m_droppedDatagrams = saturatingAdd(m_droppedDatagrams, count);
    emit droppedDatagramsChanged();
    m_errors = lossPercent(m_droppedDatagrams, m_receivedDatagrams);
    emit errorsChanged();
}

void NetworkStatistics::clearCounters()
{
    QMutexLocker lock(&m_mutex);
    m_errors = 0;
    m_jitterMs = 0;
    m_hasLattency = false;
    m_lattencySum = 0;
    m_lattencyCount = 0;
    m_lattency = 0;
    m_maxLattency = 0;
    m_rxRate = 0;
    m_txRate = 0;
    m_receivedDatagrams = 0;
    m_droppedDatagrams = 0;
    m_receivedBytes = 0;
    m_sentBytes = 0;
    emit receivedDatagramsChanged();
    emit droppedDatagramsChanged();
    emit errorsChanged();
    emit rxRateChanged();
    emit txRateChanged();
    emit lattencyChanged();
    emit maxLattencyChanged();
}

RadioInterface::NetworkQuality NetworkStatistics::level() const
{
    QMutexLocker lock(&m_mutex);
    return m_level;
}

int NetworkStatistics::getLattency() const
{
    QMutexLocker lock(&m_mutex);
    return m_lattency;
}

int NetworkStatistics::getMax_lattency() const
{
    QMutexLocker lock(&m_mutex);
    return m_maxLattency;
}

int NetworkStatistics::getRxRate() const
{
    QMutexLocker lock(&m_mutex);
    return m_rxRate;
}

int NetworkStatistics::getTxRate() const
{
    QMutexLocker lock(&m_mutex);
    return m_txRate;
}

int NetworkStatistics::getDroppedDatagrams() const
{
    QMutexLocker lock(&m_mutex);
    return m_droppedDatagrams;
}

int NetworkStatistics::getReceivedDatagrams() const
{
    QMutexLocker lock(&m_mutex);
    return m_receivedDatagrams;
}

double NetworkStatistics::getErrors() const
{
    QMutexLocker lock(&m_mutex);
    return m_errors;
}

QByteArray NetworkStatistics::toByteArray() const
{
    QMutexLocker lock(&m_mutex);
    QByteArray report;
    report += "Lattency" + QByteArray::number(m_lattency) + '\n';
    report += "Max lattency" + QByteArray::number(m_maxLattency) + '\n';
    report += "rx rate" + QByteArray::number(m_rxRate) + '\n';
    report += "tx rate" + QByteArray::number(m_txRate) + '\n';
    // The loss here is computed from the counters, not read from m_errors.
    report += "Received " + QByteArray::number(m_receivedDatagrams) + "(Dropped "
              + QByteArray::number(m_droppedDatagrams) + ", Errors,% "
              + QByteArray::number(lossPercent(m_droppedDatagrams, m_receivedDatagrams)) + " )" + '\n';
    return report;
}

void NetworkStatistics::newClockOffset(qint64 ms)
{
    QMutexLocker lock(&m_mutex);
    m_clockOffset = ms;
}

double NetworkStatistics::jitterMs() const
{
    QMutexLocker lock(&m_mutex);
    return m_jitterMs;
}

QVariantMap NetworkStatistics::publishFigures(int bufferDepthMs)
{
    QVariantMap figures;
    {
        QMutexLocker lock(&m_mutex);
        // Out and back, taken as twice the mean one-way latency of the datagrams since the last
        // figures; the last one measured when none came.
        const double oneWay = m_lattencyCount > 0 ? double(m_lattencySum) / m_lattencyCount : m_lattency;
        // Reset so each call averages only the samples since the previous one: 90 ms over 3
        // datagrams gives a round trip of 60.
        m_lattencySum = 0;
        m_lattencyCount = 0;
        figures.insert(QStringLiteral("roundTripMs"), qRound(2 * oneWay));
        figures.insert(QStringLiteral("lossPercent"), m_errors);
        // Rounded to one decimal: 1.26 becomes 1.3.
        figures.insert(QStringLiteral("jitterMs"), std::round(m_jitterMs * 10) / 10);
        figures.insert(QStringLiteral("bufferDepthMs"), bufferDepthMs);
        // The byte counters count 16 a byte, so the rates are twice the kilobits a second.
        figures.insert(QStringLiteral("rxKbps"), m_rxRate / 2);
        figures.insert(QStringLiteral("txKbps"), m_txRate / 2);
        figures.insert(QStringLiteral("clockOffsetMs"), m_clockOffset);
    }
    emit linkFigures(figures);
    return figures;
}

#pragma once

#include "RadioInterface.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QVariantMap>

#include <functional>

// The audio link's counters: latency, transfer rates, received and lost audio datagrams, the
// loss percentage, and the link-quality level derived from the latency. The level changes at
// most once per hold interval so the panel's symbol does not flicker.
class NetworkStatistics : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int lattency READ getLattency NOTIFY lattencyChanged)
    Q_PROPERTY(int max_lattency READ getMax_lattency NOTIFY maxLattencyChanged)
    Q_PROPERTY(int rxRate READ getRxRate NOTIFY rxRateChanged)
    Q_PROPERTY(int txRate READ getTxRate NOTIFY txRateChanged)
    Q_PROPERTY(int droppedDatagrams READ getDroppedDatagrams NOTIFY droppedDatagramsChanged)
    Q_PROPERTY(int receivedDatagrams READ getReceivedDatagrams NOTIFY receivedDatagramsChanged)
    Q_PROPERTY(double errors READ getErrors NOTIFY errorsChanged)

public:
    // Milliseconds since the epoch; replaceable so the level hold can be shown without waiting.
    using Clock = std::function<qint64()>;
    static constexpr qint64 levelHoldMs = 1500;

    explicit NetworkStatistics(QObject *parent = nullptr);

    // Joins the level to the panel's interface (once, however often it is called).
    void init(RadioInterface *gui);
    void setClock(Clock clock);

    void newLattency(int ms);
    void receivedBytes(int count);
    void sendedBytes(int count);
    void calculateRate(float seconds);
    void incrementReceivedDatagrams();
    void droppedDatagramsCount(int count);
    // Nothing comes from the box any more: the level falls to None at once. The next latency
    // measured sets it again.
    void linkLost();
    // The clock offset of the box against this computer, from a time reply.
    void newClockOffset(qint64 ms);
    // The figures the panel shows, with the jitter buffer's depth now, for the time since the
    // last call; also emitted as linkFigures.
    QVariantMap publishFigures(int bufferDepthMs);
    // Arrival jitter: the mean deviation of the one-way latency from one datagram to the next,
    // smoothed over about sixteen datagrams (as RTP receivers estimate it).
    double jitterMs() const;

    RadioInterface::NetworkQuality level() const;
    int getLattency() const;
    int getMax_lattency() const;
    int getRxRate() const;
    int getTxRate() const;
    int getDroppedDatagrams() const;
    int getReceivedDatagrams() const;
    double getErrors() const;

    QByteArray toByteArray() const;

    // Level for a latency: up to 10 ms excellent, to 50 good, to 100 mid, above bad.
    static RadioInterface::NetworkQuality levelFor(int ms);
    // Lost share in percent, truncated to two decimals; 0 while nothing was received.
    static double lossPercent(int dropped, int received);

signals:
    void signalLevel(RadioInterface::NetworkQuality level);
    void linkFigures(QVariantMap figures);
    void lattencyChanged();
    void maxLattencyChanged();
    void rxRateChanged();
    void txRateChanged();
    void droppedDatagramsChanged();
    void receivedDatagramsChanged();
    void errorsChanged();

public slots:
    void clearCounters();

private:
    RadioInterface::NetworkQuality m_level = RadioInterface::None;
    int m_lattency = 0;
    int m_maxLattency = 0;
    int m_rxRate = 0;
    int m_txRate = 0;
    int m_receivedDatagrams = 0;
    int m_droppedDatagrams = 0;
    int m_receivedBytes = 0;
    int m_sentBytes = 0;
    double m_errors = 0;
    double m_jitterMs = 0;
    bool m_hasLattency = false;
    qint64 m_lattencySum = 0;
    int m_lattencyCount = 0;
    qint64 m_clockOffset = 0;
    mutable QMutex m_mutex;
    qint64 m_lastLevelChange = 0;
    Clock m_clock;
};

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>

// The time request and reply of the audio link, in the manner of NTP. From four time stamps
// (client send t0, box receive t1, box send t2, client receive t3) it gives the clock offset
// between box and client and the one-way delay.
class NtpPacket
{
public:
    // Originate is now; the other stamps are unset.
    NtpPacket();
    NtpPacket(QDateTime originate, QDateTime receive, QDateTime transmit);

    void updateServerReceiveTime();
    void updateServerTransmitTime();
    void updateClientReceiveTime();

    // Indented JSON object {"o", "r", "t"}, stamps as "yyyy-MM-dd hh:mm:ss.zzz" UTC, unset as "".
    QByteArray toJson() const;
    // Missing members, non-strings and text not matching the pattern give unset stamps.
    static NtpPacket fromJson(QByteArrayView json);

    // True when all four stamps are set, so offset and delay mean something.
    bool isComplete() const;

    // Box clock minus client clock in ms: ((t1 - t0) + (t2 - t3)) / 2.
    qint64 getTimeDifferent() const;
    // One-way delay in ms: ((t3 - t0) - (t2 - t1)) / 2.
    qint64 getWayTime() const;

    QDateTime originate() const { return m_originate; }

    QDateTime receive() const { return m_receive; }

    QDateTime transmit() const { return m_transmit; }

    QDateTime arrive() const { return m_arrive; }

    void setArrive(const QDateTime &arrive) { m_arrive = arrive.toUTC(); }

    static QString formatStamp(const QDateTime &stamp);
    static QDateTime parseStamp(const QString &text);

private:
    QDateTime m_originate;
    QDateTime m_receive;
    QDateTime m_transmit;
    QDateTime m_arrive;
};

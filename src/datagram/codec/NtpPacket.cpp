/*
 * Carries one time exchange as UTC stamps. The client creates it, which sets originate to now; the
 * box fills receive and transmit, toJson and fromJson carry those three, and the client sets the
 * arrival stamp before reading offset and delay. The arrival stamp never goes into the JSON. Check
 * isComplete before reading the two results, since ms() counts an unset stamp as 0.
 */
#include "NtpPacket.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr auto stampPattern = "yyyy-MM-dd hh:mm:ss.zzz";

// Keeps the date and time fields as they are and marks them UTC without converting them; an
// invalid stamp stays unset.
QDateTime asUtc(const QDateTime &stamp)
{
    if (!stamp.isValid())
        return {};
    QDateTime utc = stamp;
    utc.setTimeSpec(Qt::UTC);
    return utc;
}

qint64 ms(const QDateTime &stamp)
{
    return stamp.isValid() ? stamp.toMSecsSinceEpoch() : 0;
}

} // namespace

NtpPacket::NtpPacket()
    : m_originate(QDateTime::currentDateTimeUtc())
{}

NtpPacket::NtpPacket(QDateTime originate, QDateTime receive, QDateTime transmit)
    : m_originate(asUtc(originate))
    , m_receive(asUtc(receive))
    , m_transmit(asUtc(transmit))
{}

void NtpPacket::updateServerReceiveTime()
{
    m_receive = QDateTime::currentDateTimeUtc();
}

void NtpPacket::updateServerTransmitTime()
{
    m_transmit = QDateTime::currentDateTimeUtc();
}

void NtpPacket::updateClientReceiveTime()
{
    m_arrive = QDateTime::currentDateTimeUtc();
}

QString NtpPacket::formatStamp(const QDateTime &stamp)
{
    return stamp.isValid() ? stamp.toUTC().toString(QLatin1String(stampPattern)) : QString();
}

QDateTime NtpPacket::parseStamp(const QString &text)
{
    // Date and time are read separately and joined as UTC, so no local-time rule (a daylight
    // saving gap, for one) can move or void the stamp.
    if (text.size() != 23 || text.at(10) != QLatin1Char(' '))
        return {};
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(text.mid(11), QStringLiteral("hh:mm:ss.zzz"));
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::UTC);
}

QByteArray NtpPacket::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("o"), formatStamp(m_originate));
    object.insert(QStringLiteral("r"), formatStamp(m_receive));
    object.insert(QStringLiteral("t"), formatStamp(m_transmit));
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

NtpPacket NtpPacket::fromJson(QByteArrayView json)
{
    const QJsonObject object = QJsonDocument::fromJson(json.toByteArray()).object();
    const auto stamp
            = [&object](const char *key) { return parseStamp(object.value(QLatin1String(key)).toString()); };
    return NtpPacket(stamp("o"), stamp("r"), stamp("t"));
}

bool NtpPacket::isComplete() const
{
    return m_originate.isValid() && m_receive.isValid() && m_transmit.isValid() && m_arrive.isValid();
}

qint64 NtpPacket::getTimeDifferent() const
{
    // Example: t0 = 1000, t1 = 1600, t2 = 1610 and t3 = 1030 give ((600) + (580)) / 2 = 590 ms;
    // integer division truncates toward zero.
    return ((ms(m_receive) - ms(m_originate)) + (ms(m_transmit) - ms(m_arrive))) / 2;
}

qint64 NtpPacket::getWayTime() const
{
    // With the same stamps: ((30) - (10)) / 2 = 10 ms, the round trip less the time the box held
    // the packet, halved.
    return ((ms(m_arrive) - ms(m_originate)) - (ms(m_transmit) - ms(m_receive))) / 2;
}

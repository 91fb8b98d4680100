/*
 * Keeps the normalised allowed origins and the loopback switch, and answers the server's handshake
 * checks from them. admitsOrigin compares normalised forms, so setAllowedOrigins must store the
 * same form.
 */
#include "HandshakePolicy.h"

#include <QHostAddress>

namespace TCI {

void HandshakePolicy::setAllowedOrigins(const QStringList &origins)
{
    m_allowedOrigins.clear();
    for (const QString &origin : origins) {
        const QString allowed = normalised(origin);
        if (!allowed.isEmpty())
            m_allowedOrigins.append(allowed);
    }
}

void HandshakePolicy::setLoopbackOnly(bool loopbackOnly)
{
    m_loopbackOnly = loopbackOnly;
}

bool HandshakePolicy::admitsOrigin(const QString &origin) const
{
    return origin.isEmpty() || m_allowedOrigins.contains(normalised(origin));
}

bool HandshakePolicy::admitsHost(const QString &host) const
{
    if (!m_loopbackOnly)
        return true;
    QString name = host.toLower();
    // A trailing dot of a fully qualified name ("localhost.") names the same host.
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    const QHostAddress address(name);
    if (!address.isNull())
        return address.isLoopback();
    // The names the system gives its loopback addresses (Debian's hosts file has the ip6 ones).
    return name == QLatin1String("localhost") || name.endsWith(QLatin1String(".localhost"))
           || name == QLatin1String("ip6-localhost") || name == QLatin1String("ip6-loopback");
}

QString HandshakePolicy::normalised(const QString &origin)
{
    QString text = origin.trimmed().toLower();
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

} // namespace TCI

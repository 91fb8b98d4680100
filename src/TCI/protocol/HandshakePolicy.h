#pragma once

#include <QString>
#include <QStringList>

namespace TCI {

// Who may open a TCI connection, judged by the headers of its opening handshake.
//
// A browser lets any web page open a WebSocket to this machine, and always names the page in an
// Origin header; programs send none. So a handshake with an Origin is refused unless the operator
// has listed that origin. While the server listens on the loopback addresses only, the Host a
// client asked for must be a loopback name or address as well: a page whose own name has been
// pointed at 127.0.0.1 (DNS rebinding) still names itself there.
class HandshakePolicy
{
public:
    // Origins as browsers send them ("http://localhost:8080"); case and a trailing "/" do not count.
    void setAllowedOrigins(const QStringList &origins);
    void setLoopbackOnly(bool loopbackOnly);

    // An empty origin is a program's handshake, which has none.
    bool admitsOrigin(const QString &origin) const;
    // The host part of the Host header, without its port or brackets.
    bool admitsHost(const QString &host) const;

private:
    static QString normalised(const QString &origin);

    QStringList m_allowedOrigins;
    bool m_loopbackOnly = true;
};

} // namespace TCI

#pragma once

#include <QString>
#include <QStringList>

// "--box HOST[:PORT]" on the command line: the remote box to use, kept in the settings
// (address and control port) before the panel starts.
struct BoxOption
{
    QString host;
    int port = 0; // 0: the port was not given and the stored one stays

    // The box named by the arguments; an empty host when the option is absent. A malformed
    // value sets error instead.
    static BoxOption fromArguments(const QStringList &arguments, QString *error);
    // HOST, HOST:PORT, [IPv6] or [IPv6]:PORT; a bare IPv6 address has no port.
    static BoxOption parse(const QString &value, QString *error);

    // Writes the box into the user's settings file.
    void store() const;
};

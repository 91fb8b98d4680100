/*
 * Finds the --box option among the command-line arguments, splits its value into host and optional
 * port, and writes the result into the settings. fromArguments hands the value of the first --box
 * or --box= to parse; store writes the host, and writes the port only when one was given.
 */
#include "BoxOption.h"

#include "SettingsFile.h"

#include <QRegularExpression>
#include <QSettings>

BoxOption BoxOption::fromArguments(const QStringList &arguments, QString *error)
{
    // Index 0 is the program; the first --box found wins.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == "--box") {
            if (i + 1 >= arguments.size()) {
                *error = "--box needs HOST[:PORT]";
                // Returns an empty BoxOption with error set; callers tell a malformed option from
                // an absent one by the error.
                return {};
            }
            return parse(arguments.at(i + 1), error);
        }
        if (argument.startsWith("--box="))
            return parse(argument.mid(6), error);
    }
    return {};
}

BoxOption BoxOption::parse(const QString &value, QString *error)
{
    BoxOption box;
    QString portText;
    if (value.startsWith('[')) {
        const qsizetype close = value.indexOf(']');
        // For "[::1]:80", close is 4 and the character after it is ':', so the host is "::1" and
        // the port text is "80"; "[::1]x" is rejected.
        if (close < 0 || (close + 1 < value.size() && value.at(close + 1) != ':')) {
            *error = "malformed box address: " + value;
            return {};
        }
        box.host = value.mid(1, close - 1);
        portText = value.mid(close + 2);
    } else if (value.count(':') == 1) {
        box.host = value.section(':', 0, 0);
        portText = value.section(':', 1);
    } else {
        box.host = value;
    }
    if (box.host.isEmpty() || box.host.contains(QRegularExpression("\\s"))) {
        *error = "malformed box address: " + value;
        return {};
    }
    // "host:" leaves the port text empty but ends in ':', so toInt fails and the value is
    // rejected.
    if (!portText.isEmpty() || value.endsWith(':')) {
        bool ok = false;
        box.port = portText.toInt(&ok);
        if (!ok || box.port < 1 || box.port > 65535) {
            *error = "the box port must be a number from 1 to 65535: " + value;
            return {};
        }
    }
    return box;
}

void BoxOption::store() const
{
    const std::unique_ptr<QSettings> settings = SettingsFile::open();
    settings->setValue("main/address", host);
    // A port of 0 means none was given, so the stored control port stays.
    if (port > 0)
        settings->setValue("main/control_port", port);
}

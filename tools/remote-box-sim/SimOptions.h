#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>

// What the simulated box is told on its command line.
struct SimOptions
{
    QHostAddress address{QStringLiteral("127.0.0.2")};
    quint16 controlPort = 6991;
    quint16 audioPort = 6992;
    // Software version the box announces, major.minor.patch.
    quint8 version[3] = {0, 2, 0};
    QString user = QStringLiteral("operator");
    QString password = QStringLiteral("sim-remote");
    // Text sent as a control message right after a login, empty for none.
    QString greeting;
    // How long a reboot or reset keeps the box away.
    int rebootMs = 2000;
    // Pause between the meter readings sent while transmitting.
    int meterIntervalMs = 200;
    // How long the box takes to report what it did, like a radio behind a slow serial line
    // and a long link; commands keep coming in meanwhile, and reports keep their order.
    int replyDelayMs = 0;
    // Whether the radio stops transmitting when its operator's connection goes; a real box may
    // not, so by default the transmitter stays on until an operator switches it off.
    bool dropTxOnDisconnect = false;
    // The keyer's speed turned at the box this long after each login (to a speed), -1 for never.
    int wpmTurnedAfterMs = -1;
    int wpmTurnedTo = 0;
    // Bytes sent as they are, unchecked, after each accepted login (to try the client on
    // messages no real box sends); empty for none.
    QByteArray afterLogin;

    QString versionText() const
    {
        return QStringLiteral("%1.%2.%3").arg(version[0]).arg(version[1]).arg(version[2]);
    }
};

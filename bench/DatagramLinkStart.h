#pragma once

#include "UdpClient.h"

#include <QThread>

#include <chrono>
#include <thread>

// Moves the datagram channel to its thread, starts it and waits up to ten seconds for the
// handshake and the clock synchronisation to settle; false when the link never runs.
inline bool startDatagramLink(UdpClient *client, QThread &clientThread)
{
    client->moveToThread(&clientThread);
    clientThread.setObjectName(QStringLiteral("udp_thread"));
    clientThread.start();
    QMetaObject::invokeMethod(client, &UdpClient::startUdp, Qt::BlockingQueuedConnection);
    for (int i = 0; i < 100; ++i) {
        UdpClient::LinkState state = UdpClient::LinkState::Stopped;
        QMetaObject::invokeMethod(
                client, [&] { state = client->linkState(); }, Qt::BlockingQueuedConnection);
        if (state == UdpClient::LinkState::Running)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

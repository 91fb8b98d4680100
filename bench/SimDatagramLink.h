#pragma once

#include "Config.h"
#include "DatagramLinkStart.h"
#include "SimDatagramServer.h"
#include "UdpClient.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QThread>
#include <QUdpSocket>

#include <functional>

// The simulated box's datagram side in a thread of its own, on an address of 127.0.<subnet>.x
// (x from the process id, so benchmarks side by side never share one), and the client's datagram
// channel talking to it in its thread.
struct SimDatagramLink
{
    SimDatagramServer *box = nullptr;
    QThread boxThread;
    UdpClient *client = nullptr;
    QThread clientThread;

    template<typename F>
    void atBox(F f)
    {
        QMetaObject::invokeMethod(box, f, Qt::BlockingQueuedConnection);
    }

    // `prepare` sets the box up before it moves to its thread; false when the link never runs.
    bool open(Config &config, int subnet, const std::function<void(SimDatagramServer *)> &prepare)
    {
        const QHostAddress boxAddress(
                QStringLiteral("127.0.%1.%2").arg(subnet).arg(2 + QCoreApplication::applicationPid() % 250));
        quint16 port = 0;
        {
            QUdpSocket probe;
            if (!probe.bind(QHostAddress::AnyIPv4, 0))
                return false;
            port = probe.localPort();
        }
        config.setAddress(boxAddress.toString());
        config.setUdpPort(port);
        box = new SimDatagramServer;
        box->setClientTimeout(600000);
        prepare(box);
        box->moveToThread(&boxThread);
        boxThread.start();
        bool listening = false;
        atBox([&] { listening = box->listen(boxAddress, port); });
        if (!listening)
            return false;
        client = new UdpClient;
        return startDatagramLink(client, clientThread);
    }

    void close()
    {
        QMetaObject::invokeMethod(client, &UdpClient::finalise, Qt::QueuedConnection);
        clientThread.wait();
        delete client;
        atBox([this] { box->close(); });
        boxThread.quit();
        boxThread.wait();
        delete box;
    }
};

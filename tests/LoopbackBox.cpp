/*
 * Runs a SimDatagramServer in a thread of its own; each call into it goes through run(). The
 * destructor closes the server in that thread, stops and joins the thread, then deletes the server
 * here.
 */
#include "LoopbackBox.h"

#include "Config.h"
#include "CrossThreadCall.h"
#include "HappensBefore.h"
#include "SimDatagramServer.h"

#include <QRandomGenerator>
#include <QUdpSocket>

LoopbackBox::LoopbackBox()
    : m_server(new SimDatagramServer)
{
    m_server->setClientTimeout(60000);
    m_thread.setObjectName("box");
    m_server->moveToThread(&m_thread);
    handOverWhenFinished(&m_thread);
    m_thread.start();
}

LoopbackBox::~LoopbackBox()
{
    run([this] { m_server->close(); });
    m_thread.quit();
    joinThread(&m_thread);
    delete m_server;
}

void LoopbackBox::run(std::function<void()> f)
{
    callInThreadOf(m_server, std::move(f));
}

bool LoopbackBox::start(Config *config)
{
    const auto random = QRandomGenerator::global();
    // bounded() excludes its upper end: the third octet is 1 to 249 and the last 2 to 249, so the
    // address is never 127.0.0.x.
    m_address = QHostAddress(
            QStringLiteral("127.0.%1.%2").arg(random->bounded(1, 250)).arg(random->bounded(2, 250)));
    {
        // Binding port 0 on every IPv4 address gets a free port; the probe closes as the block
        // ends, leaving the number for the server.
        QUdpSocket probe;
        if (!probe.bind(QHostAddress::AnyIPv4, 0))
            return false;
        m_port = probe.localPort();
    }
    config->setAddress(m_address.toString());
    config->setUdpPort(m_port);
    bool listening = false;
    run([&] { listening = m_server->listen(m_address, m_port); });
    return listening;
}

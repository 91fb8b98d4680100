// "udp_thread" asks for a low real-time priority when the link starts, takes a better nice value
// when that is not allowed, and keeps running at the ordinary priority when neither is.
#include "AudioManager.h"
#include "Config.h"
#include "CrossThreadCall.h"
#include "HappensBefore.h"
#include "UdpClient.h"

#include <QCoreApplication>
#include <QThread>
#include <QUdpSocket>
#include <QtTest>

#include <portaudiocpp/System.hxx>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace {

struct Scheduling
{
    int policy = -1;
    int priority = -1;
    int nice = 0;
};

Scheduling currentScheduling()
{
    // The kernel's view of the calling thread; the C library's own record can be stale in new threads.
    Scheduling scheduling;
    sched_param param{};
    sched_getparam(0, &param);
    scheduling.policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
    scheduling.priority = param.sched_priority;
    errno = 0;
    scheduling.nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    return scheduling;
}

// What this process may do, found out on a throw-away thread.
struct Rights
{
    bool realtime = false;
    bool betterNice = false;
};

Rights probeRights()
{
    Rights rights;
    std::thread probe([&rights] {
        sched_param param{};
        param.sched_priority = UdpClient::realtimePriority;
        rights.realtime = pthread_setschedparam(pthread_self(), SCHED_RR, &param) == 0;
        rights.betterNice = setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), UdpClient::niceValue) == 0;
    });
    probe.join();
    return rights;
}

} // namespace

class TestUdpThreadPriority : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void startRaisesThePriority();
    void cleanupTestCase();

private:
    Config *m_config = nullptr;
};

void TestUdpThreadPriority::initTestCase()
{
    QCoreApplication::setOrganizationName("ZarerOruviv");
    QCoreApplication::setApplicationName("DezavUzavazIzirer");
    qRegisterMetaType<AudioStreamType>("AudioStreamType");
    // The audio manager's sound streams need PortAudio, as at start-up.
    portaudio::System::initialize();
    m_config = new Config;
    m_config->setAddress(QStringLiteral("127.0.0.1"));
    QUdpSocket probe;
    QVERIFY(probe.bind(QHostAddress::LocalHost, 0));
    m_config->setUdpPort(probe.localPort());
}

void TestUdpThreadPriority::startRaisesThePriority()
{
    const Rights rights = probeRights();
    QThread thread;
    thread.setObjectName("udp_thread");
    auto *client = new UdpClient;
    client->setServiceInterval(20);
    client->moveToThread(&thread);
    handOverWhenFinished(&thread);
    thread.start();

    Scheduling before;
    callInThreadOf(client, [&] { before = currentScheduling(); });
    QCOMPARE(before.policy, SCHED_OTHER);

    Scheduling after;
    UdpClient::LinkState state = UdpClient::LinkState::Stopped;
    callInThreadOf(client, [&] {
        client->startUdp();
        // A second start keeps what the first one got.
        client->startUdp();
        after = currentScheduling();
        state = client->linkState();
    });
    // Whatever the scheduling, the link runs.
    QVERIFY(state != UdpClient::LinkState::Stopped);
    if (rights.realtime) {
        QCOMPARE(after.policy, SCHED_RR);
        QCOMPARE(after.priority, UdpClient::realtimePriority);
    } else if (rights.betterNice) {
        QCOMPARE(after.policy, SCHED_OTHER);
        QCOMPARE(after.nice, UdpClient::niceValue);
    } else {
        QCOMPARE(after.policy, SCHED_OTHER);
        QCOMPARE(after.nice, before.nice);
    }

    // Threads the process starts later are not affected.
    callInThreadOf(client, [&] {
        std::thread child([&] { after = currentScheduling(); });
        child.join();
    });
    QCOMPARE(after.policy, SCHED_OTHER);

    callInThreadOf(client, [client] { client->finalise(); });
    QVERIFY(joinThread(&thread, QDeadlineTimer(5000)));
    delete client;
}

void TestUdpThreadPriority::cleanupTestCase()
{
    delete m_config;
    AudioManager::resetInstance();
    portaudio::System::terminate();
}

QTEST_GUILESS_MAIN(TestUdpThreadPriority)
#include "tst_udpthreadpriority.moc"

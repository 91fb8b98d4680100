// The client never leaves the remote transmitter on. For every source of transmit (the panel's
// push-to-talk under the mouse, a TCI program, a CAT program, the foot switch, the paddle, a keyer
// program's text, the CW window's text) the whole program keys the simulated box and is then
// closed: with its window's close button, by SIGTERM or by SIGHUP. The box's own record must show
// its CW keying stopped and transmit off before the connection closed, and nothing keyed after.
// Then the way out past a box that never answers and without a box, a link that drops while
// transmitting and comes back to a box still on the air, and the transmit time-out.
//
// Each run is a process of its own (this program started again with --transmit-run and the run's
// name), so that every run starts the whole program afresh and ends it as the operator would.
#include "Application.h"
#include "AudioApi.h"
#include "Config.h"
#include "CrossThreadCall.h"
#include "LogCapture.h"
#include "ModemLines.h"
#include "PtyPair.h"
#include "QtMessageBridge.h"
#include "SanitizerSlowdown.h"
#include "SelfRun.h"
#include "SimulatedBox.h"
#include "TciTestClient.h"
#include "TerminationSignals.h"
#include "TransmitGuard.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QPointer>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QSerialPort>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <portaudiocpp/System.hxx>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>

#include <unistd.h>

Q_IMPORT_QML_PLUGIN(contentPlugin)
Q_IMPORT_QML_PLUGIN(BackendInterfacePlugin)

namespace {

const char runFlag[] = "--transmit-run";
constexpr int slowdown = sanitizerSlowdown;
constexpr int waitMs = 20000 * slowdown;
// From the close request to the end of the way out, with a box that never answers or none.
constexpr int exitWithinMs = 2000 * slowdown;
// The injected transmit time-out of the time-out run.
constexpr int shortTimeoutMs = 1500 * slowdown;
// How long a switch held after the time-out is watched for keying again.
constexpr int stillHeldMs = 500 * slowdown;

// Contacts played by the test: a pseudo-terminal has no modem lines.
class PlayedLines : public ModemLines
{
public:
    QSerialPort::PinoutSignals read(int) override { return QSerialPort::PinoutSignals(m_lines.load()); }

    void setDataTerminalReady(QSerialPort &, bool) override {}

    void setRequestToSend(QSerialPort &, bool) override {}

    void set(QSerialPort::PinoutSignals lines) { m_lines = int(lines); }

private:
    std::atomic<int> m_lines{0};
};

// A stretch of network between the client and the box that can fail: each connection to it is
// carried on to the box, until cut() drops every one at once, both ends seeing the connection go.
// Later connections are carried again. It runs in a thread of its own, so that it keeps carrying
// while the program's main thread waits on its way out.
class CuttableLink : public QObject
{
public:
    CuttableLink(const QHostAddress &box, quint16 boxPort)
        : m_box(box)
        , m_boxPort(boxPort)
    {}

    bool listen(const QHostAddress &address)
    {
        m_server = new QTcpServer(this);
        connect(m_server, &QTcpServer::newConnection, this, &CuttableLink::carry);
        return m_server->listen(address, 0);
    }

    quint16 port() const { return m_server->serverPort(); }

    void cut()
    {
        for (const auto &[near, far] : std::as_const(m_carried)) {
            if (near)
                near->abort();
            if (far)
                far->abort();
        }
        m_carried.clear();
    }

    // Cuts and lets go of everything, in the link's own thread.
    void close()
    {
        cut();
        const QList<QObject *> parts = children();
        qDeleteAll(parts);
        m_server = nullptr;
    }

private:
    void carry()
    {
        while (QTcpSocket *near = m_server->nextPendingConnection()) {
            auto *far = new QTcpSocket(this);
            near->setParent(this);
            // The box speaks first; the client writes only once it has the box's version.
            connect(near, &QTcpSocket::readyRead, far, [near, far] { far->write(near->readAll()); });
            connect(far, &QTcpSocket::readyRead, near, [near, far] { near->write(far->readAll()); });
            connect(near, &QTcpSocket::disconnected, far, &QTcpSocket::disconnectFromHost);
            connect(far, &QTcpSocket::disconnected, near, &QTcpSocket::disconnectFromHost);
            far->connectToHost(m_box, m_boxPort);
            m_carried.append(qMakePair(QPointer<QTcpSocket>(near), QPointer<QTcpSocket>(far)));
        }
    }

    QHostAddress m_box;
    quint16 m_boxPort;
    QTcpServer *m_server = nullptr;
    QList<QPair<QPointer<QTcpSocket>, QPointer<QTcpSocket>>> m_carried;
};

// One run inside the child process; every failure is printed and makes the exit code 1.
class TransmitRun : private RunChecks
{
public:
    int exec(int argc, char **argv, const QString &name);

private:
    enum class Exit { CloseButton, WindowManager, Terminate, HangUp };

    bool waitUntil(const std::function<bool()> &condition, const QString &what, int timeoutMs = waitMs)
    {
        return RunChecks::waitUntil(condition, what, timeoutMs);
    }

    bool startBox(const QStringList &extra);
    void writeSettings(quint16 controlPort);
    bool loggedIn();

    QQuickWindow *window() const;
    QQuickItem *panelItem(const QString &name) const;
    QString panelProperty(const char *name) const;
    void click(QQuickWindow *window, QQuickItem *item);

    // The box's output from a position on.
    QString boxSince(qsizetype from) { return m_box->output().mid(from); }

    // Whether the box's output after `from` has the line, and where.
    qsizetype boxLine(const QString &text, qsizetype from) { return m_box->output().indexOf(text, from); }

    bool waitForBox(const QString &text, qsizetype from, const QString &what);

    // A local program's end of a serial line, once the emulator at the other end answers the probe.
    std::unique_ptr<QSerialPort> openProgramPort(PtyPair &line, QSerialPort::BaudRate baud,
                                                 const QByteArray &probe, const QByteArray &answer,
                                                 const QString &what);
    // Keys the box from one source; false (with a failure printed) when it did not transmit.
    bool key(const QString &source);
    bool keyByTci();
    void requestExit(Exit exit);
    // Asks the running program to leave and lets it go its way out; the milliseconds it took.
    qint64 leave(Exit exit);
    // The box's record from `from` on: CW keying stopped and transmit off before the connection
    // closed, and nothing keyed after transmit off.
    void checkUnkeyedBeforeClosing(qsizetype from);

    // The scenarios besides the plain ones.
    bool runSilentBox(qint64 &exitMs);
    bool runBoxGone();
    bool runLinkDrop();
    bool runTimeOut();

    Application *m_app = nullptr;
    QTemporaryDir m_dir;
    QHostAddress m_boxAddress;
    quint16 m_audioPort = 0;
    quint16 m_tciPort = 0;
    std::unique_ptr<SimulatedBox> m_box;
    QThread m_linkThread;
    std::unique_ptr<CuttableLink> m_link;
    PtyPair m_catLine;
    PtyPair m_keyerLine;
    PtyPair m_paddleLine;
    PtyPair m_footSwitchLine;
    std::shared_ptr<PlayedLines> m_paddle = std::make_shared<PlayedLines>();
    std::shared_ptr<PlayedLines> m_footSwitch = std::make_shared<PlayedLines>();
    std::unique_ptr<QSerialPort> m_catProgram;
    std::unique_ptr<QSerialPort> m_keyerProgram;
    std::unique_ptr<TciTestClient> m_tci;
    std::unique_ptr<LogCapture> m_log;
    bool m_finalized = false;
};

bool TransmitRun::waitForBox(const QString &text, qsizetype from, const QString &what)
{
    return waitUntil([&] { return boxLine(text, from) >= 0; }, what + " (box: " + text + ")");
}

bool TransmitRun::startBox(const QStringList &extra)
{
    const auto random = QRandomGenerator::global();
    m_boxAddress = QHostAddress(
            QStringLiteral("127.0.%1.%2").arg(random->bounded(1, 250)).arg(random->bounded(2, 250)));
    m_audioPort = SimulatedBox::freeUdpPort();
    m_box = std::make_unique<SimulatedBox>(QStringList{"--address", m_boxAddress.toString(), "--port", "0",
                                                       "--audio-port", QString::number(m_audioPort), "--user",
                                                       "operator", "--password", "sim-transmit"}
                                           + extra);
    const quint16 controlPort = m_box->waitUntilListening(waitMs);
    if (!check(controlPort != 0, "the simulated box listens: " + m_box->output()))
        return false;
    writeSettings(controlPort);
    return true;
}

void TransmitRun::writeSettings(quint16 controlPort)
{
    QSettings settings;
    settings.setValue("main/address", m_boxAddress.toString());
    settings.setValue("main/control_port", controlPort);
    settings.setValue("main/audio_port", m_audioPort);
    settings.setValue("main/user", "operator");
    settings.setValue("main/password", "sim-transmit");
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    m_tciPort = probe.serverPort();
    settings.setValue("tci/port", m_tciPort);
    settings.setValue("serial/cat/port", m_catLine.deviceEnd());
    settings.setValue("serial/winkey/port", m_keyerLine.deviceEnd());
    settings.setValue("serial/cw/port", m_paddleLine.deviceEnd());
    settings.setValue("serial/foot_switch/port", m_footSwitchLine.deviceEnd());
    // Slow CW, so that text stays waiting in the box's keyer.
    settings.setValue("cwx/wpm", 12);
    // The panel's texts are checked in English, whatever the machine's language.
    settings.setValue("main/language", QLocale(QLocale::English));
}

bool TransmitRun::loggedIn()
{
    return waitForBox("send RadioSettings.TurnOn", 0, "login")
           && waitUntil([&] { return panelProperty("state") == "PowerOn"; }, "the panel shows the radio on");
}

QQuickWindow *TransmitRun::window() const
{
    const auto roots = m_app->engine().rootObjects();
    return roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
}

QQuickItem *TransmitRun::panelItem(const QString &name) const
{
    auto *panel = window()->property("panel").value<QQuickItem *>();
    return panel ? panel->findChild<QQuickItem *>(name) : nullptr;
}

QString TransmitRun::panelProperty(const char *name) const
{
    auto *panel = window()->property("panel").value<QQuickItem *>();
    return panel ? panel->property(name).toString() : QString();
}

void TransmitRun::click(QQuickWindow *target, QQuickItem *item)
{
    QTest::mouseClick(target, Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

bool TransmitRun::keyByTci()
{
    m_tci = std::make_unique<TciTestClient>();
    if (!check(m_tci->open(TciTestClient::urlOf(QHostAddress::LocalHost, m_tciPort), waitMs),
               "TCI connection")
        || !check(m_tci->waitForText("start;", waitMs), "TCI announcement"))
        return false;
    const qsizetype from = m_box->output().size();
    m_tci->send("trx:0,true;");
    return check(m_tci->waitForText("trx:0,true;", waitMs), "TCI transmit answered")
           && waitForBox("recv RadioSettings.Tx true", from, "keyed by TCI");
}

std::unique_ptr<QSerialPort> TransmitRun::openProgramPort(PtyPair &line, QSerialPort::BaudRate baud,
                                                          const QByteArray &probe, const QByteArray &answer,
                                                          const QString &what)
{
    auto port = std::make_unique<QSerialPort>(line.peerEnd());
    port->setBaudRate(baud);
    port->setStopBits(QSerialPort::TwoStop);
    if (!check(port->open(QIODevice::ReadWrite), "the program's port to " + what))
        return nullptr;
    const bool answered = waitUntil(
            [&] {
                port->write(probe);
                port->flush();
                QTest::qWait(50);
                return port->readAll().contains(answer);
            },
            what + " answers");
    return answered ? std::move(port) : nullptr;
}

bool TransmitRun::key(const QString &source)
{
    const qsizetype from = m_box->output().size();
    if (source == "tci")
        return keyByTci();
    if (source == "panel") {
        QQuickItem *ptt = panelItem("pttButton");
        if (!check(ptt && ptt->isEnabled(), "the push-to-talk button"))
            return false;
        // Held down, never let go.
        QTest::mousePress(window(), Qt::LeftButton, {},
                          ptt->mapToScene(QPointF(ptt->width() / 2, ptt->height() / 2)).toPoint());
        return waitForBox("recv RadioSettings.Tx true", from, "keyed by the panel");
    }
    if (source == "cat") {
        // The emulator opens its port as its thread starts: "ID;" is answered once it listens.
        m_catProgram
                = openProgramPort(m_catLine, QSerialPort::Baud57600, "ID;", "ID019;", "the CAT emulator");
        if (!m_catProgram)
            return false;
        m_catProgram->write("TX;");
        m_catProgram->flush();
        return waitForBox("recv RadioSettings.Tx true", from, "keyed by CAT");
    }
    if (source == "footswitch") {
        m_footSwitch->set(QSerialPort::DataSetReadySignal);
        return waitForBox("recv RadioSettings.Tx true", from, "keyed by the foot switch");
    }
    if (source == "paddle") {
        // The dot contact held: dots one after another.
        m_paddle->set(QSerialPort::ClearToSendSignal);
        return waitForBox("recv Cwx.SequenceDashDot \".\"", from, "keyed by the paddle");
    }
    if (source == "winkeyer") {
        // Host open, answered with the keyer's version.
        m_keyerProgram = openProgramPort(m_keyerLine, QSerialPort::Baud9600, QByteArray::fromHex("0002"),
                                         QByteArray(1, '\x0a'), "the keyer emulator");
        if (!m_keyerProgram)
            return false;
        m_keyerProgram->write("CQ CQ CQ TEST TEST TEST");
        m_keyerProgram->flush();
        return waitForBox("recv Cwx.Text", from, "keyed by the keyer program")
               && waitForBox("send Cwx.Text", from, "the box keys the text");
    }
    if (source == "cwwindow") {
        // The CW window opens in CW mode, which the box reports after the login.
        if (!waitUntil([&] { return panelProperty("modulation") == "4"; }, "the panel in CW"))
            return false;
        click(window(), panelItem("cwButton"));
        QQuickWindow *cw = nullptr;
        if (!waitUntil(
                    [&] {
                        cw = window()->property("cwWindow").value<QQuickWindow *>();
                        return cw && cw->isVisible() && cw->isActive();
                    },
                    "the CW window"))
            return false;
        for (const char c : QByteArray("CQ CQ CQ TEST TEST TEST"))
            QTest::keyClick(cw, c);
        return waitForBox("recv Cwx.Text", from, "keyed by the CW window")
               && waitForBox("send Cwx.Text", from, "the box keys the text");
    }
    return check(false, "no source " + source);
}

void TransmitRun::requestExit(Exit exit)
{
    switch (exit) {
    case Exit::CloseButton:
        click(window(), panelItem("closeButton"));
        break;
    case Exit::WindowManager:
        // The mouse is held on the push-to-talk button: the window manager closes the window.
        window()->close();
        break;
    case Exit::Terminate:
        ::kill(::getpid(), SIGTERM);
        break;
    case Exit::HangUp:
        ::kill(::getpid(), SIGHUP);
        break;
    }
}

qint64 TransmitRun::leave(Exit exit)
{
    QElapsedTimer sinceRequest;
    QTimer::singleShot(0, window(), [&] {
        sinceRequest.start();
        requestExit(exit);
    });
    check(m_app->exec() == 0, "exit code 0");
    m_app->finalize();
    m_finalized = true;
    return sinceRequest.elapsed();
}

void TransmitRun::checkUnkeyedBeforeClosing(qsizetype from)
{
    const QString record = boxSince(from);
    const qsizetype stop = record.indexOf("recv Cwx.StopClearBuffer");
    const qsizetype off = record.indexOf("recv RadioSettings.Tx false");
    const qsizetype closed = record.indexOf(" disconnected");
    const QString shown = "\n" + record.left(3000);
    check(stop >= 0, "the box's CW keying stopped" + shown);
    check(off >= 0, "transmit off at the box" + shown);
    check(closed >= 0, "the connection closed" + shown);
    check(stop < closed && off < closed, "stopped and switched off before the connection closed" + shown);
    for (const char *keying : {"recv RadioSettings.Tx true", "recv Cwx.Text", "recv Cwx.SequenceDashDot"})
        check(off < 0 || record.indexOf(keying, off) < 0,
              QStringLiteral("nothing keyed after transmit off: ") + keying + shown);
    check(!record.contains("operator gone while transmitting"), "the box transmits no longer" + shown);
}

bool TransmitRun::runSilentBox(qint64 &exitMs)
{
    if (!key("tci"))
        return false;
    // The box hangs: its connection stays open, it answers nothing any more.
    const qsizetype from = m_box->output().size();
    m_box->pause();
    exitMs = leave(Exit::CloseButton);
    check(m_log->contains("No report of receive from the box within 500 ms"), "the wait given up logged");
    m_box->resume();
    // What the client sent before it went reaches the box once it runs again.
    if (waitForBox(" disconnected", from, "the box sees the client gone"))
        checkUnkeyedBeforeClosing(from);
    return true;
}

bool TransmitRun::runBoxGone()
{
    if (!key("tci"))
        return false;
    m_box->kill();
    // The panel shows receive as soon as the link is gone.
    if (!waitUntil([&] { return panelProperty("state") == "unconnected"; }, "the link noticed gone"))
        return false;
    QQuickItem *dial = panelItem("valcoder");
    check(dial && dial->state() == "recive", "the dial shows receive without the link");
    const qint64 exitMs = leave(Exit::CloseButton);
    check(exitMs <= exitWithinMs, QStringLiteral("left within %1 ms: %2 ms").arg(exitWithinMs).arg(exitMs));
    check(m_log->contains("Not connected to the box: transmit off could not be sent"),
          "the way out without a box logged");
    return true;
}

bool TransmitRun::runLinkDrop()
{
    QQuickItem *dial = panelItem("valcoder");
    if (!key("tci") || !waitUntil([&] { return dial->state() == "transmit"; }, "the dial shows transmit"))
        return false;
    qsizetype from = m_box->output().size();
    callInThreadOf(m_link.get(), [this] { m_link->cut(); });
    // Receive at once, with nothing left on the meters.
    check(waitUntil([&] { return dial->state() == "recive"; }, "the dial shows receive once the link is gone",
                    2000 * slowdown),
          "receive shown at once");
    auto *panel = window()->property("panel").value<QQuickItem *>();
    check(panel->property("powerValue").toDouble() == 0, "no power shown without the link");
    if (!waitForBox("operator gone while transmitting: still transmitting", from, "the box stays on the air"))
        return false;
    // The program lets go while the link is down: its release cannot reach the box.
    m_tci->send("trx:0,false;");
    if (!check(m_tci->waitForText("trx:0,false;", waitMs), "TCI release answered"))
        return false;
    // The link comes back: the box reports transmitting, and nothing here holds it.
    if (!waitForBox("recv Server.Login", from, "the client back")
        || !waitForBox("send RadioSettings.Tx true", from, "the box reports it still transmits")
        || !waitForBox("recv RadioSettings.Tx false", from, "transmit off once the link is back"))
        return false;
    check(m_log->waitFor("nothing here has keyed it since the link came up"), "logged");
    QQuickItem *note = panelItem("transmitNote");
    check(waitUntil([&] { return note && note->isVisible(); }, "the panel says why"), "the panel's status");
    check(note && note->property("text").toString().contains("still transmitting"),
          "the status text: " + (note ? note->property("text").toString() : QString()));
    leave(Exit::CloseButton);
    return true;
}

bool TransmitRun::runTimeOut()
{
    TransmitGuard *guard = m_app->transmitGuard();
    if (!check(guard != nullptr, "the transmit guard"))
        return false;
    check(guard->timeout() == std::chrono::minutes(3), "the time-out is 3 min by default");
    guard->setTimeout(std::chrono::milliseconds(shortTimeoutMs));

    QElapsedTimer transmitting;
    transmitting.start();
    if (!key("footswitch") || !key("tci"))
        return false;
    const qsizetype keyed = m_box->output().size();
    const qsizetype heard = m_tci->texts().size();
    if (!waitForBox("recv RadioSettings.Tx false", keyed, "transmit off at the time-out"))
        return false;
    check(transmitting.elapsed() >= shortTimeoutMs,
          QStringLiteral("switched off after %1 ms").arg(transmitting.elapsed()));
    check(boxLine("recv Cwx.StopClearBuffer", keyed) >= 0, "CW keying stopped at the time-out");
    check(m_tci->waitForText("trx:0,false;", waitMs, heard), "the TCI program told");
    QQuickItem *note = panelItem("transmitNote");
    check(waitUntil([&] { return note && note->isVisible(); }, "the panel says why"), "the panel's status");
    check(note && note->property("text").toString().contains("time-out"),
          "the status text: " + (note ? note->property("text").toString() : QString()));
    check(m_log->contains("Transmit time-out after"), "the time-out logged");

    // The foot switch is still held: it keys nothing until it is let go and pressed again.
    const qsizetype off = m_box->output().size();
    QTest::qWait(stillHeldMs);
    check(boxLine("recv RadioSettings.Tx", off) < 0, "a switch still held keys nothing: " + boxSince(off));
    m_footSwitch->set({});
    QTest::qWait(100);
    check(boxLine("recv RadioSettings.Tx", off) < 0, "letting it go sends nothing: " + boxSince(off));
    if (!key("footswitch"))
        return false;
    // The next transmission clears the reason.
    check(waitUntil([&] { return !note->isVisible(); }, "the status cleared by the next transmission"),
          "status cleared");
    leave(Exit::CloseButton);
    return true;
}

int TransmitRun::exec(int argc, char **argv, const QString &name)
{
    const QStringList parts = name.split(':');
    const QString source = parts.value(0);
    const QString way = parts.value(1);
    m_log = std::make_unique<LogCapture>();
    qInstallMessageHandler(qtLog);
    AudioApi::instance()->startLoading(AudioApi::needsJack(Config::storedHostApis()));
    int result = 1;
    {
        Application app(argc, argv);
        m_app = &app;
        TerminationSignals termination;
        if (!check(m_dir.isValid() && m_catLine.isPlugged() && m_keyerLine.isPlugged()
                           && m_paddleLine.isPlugged() && m_footSwitchLine.isPlugged(),
                   "folder and ports"))
            return 1;
        if (!startBox(source == "cwwindow" ? QStringList{"--mode", "CW"} : QStringList{}))
            return 1;
        if (source == "linkdrop") {
            // The client reaches the box through a link that the test can cut.
            m_link = std::make_unique<CuttableLink>(m_boxAddress, m_box->waitUntilListening());
            m_link->moveToThread(&m_linkThread);
            m_linkThread.start();
            quint16 linkPort = 0;
            callInThreadOf(m_link.get(), [&] {
                if (m_link->listen(m_boxAddress))
                    linkPort = m_link->port();
            });
            if (!check(linkPort != 0, "the link listens"))
                return 1;
            QSettings().setValue("main/control_port", linkPort);
        }
        app.setFootSwitchLines(m_footSwitch);
        app.setPaddleLines(m_paddle);
        if (!check(app.init(), "start-up"))
            return 1;

        qint64 exitMs = 0;
        if (!loggedIn()) {
            // Nothing more to try.
        } else if (source == "silentbox") {
            runSilentBox(exitMs);
            check(exitMs <= exitWithinMs,
                  QStringLiteral("left within %1 ms: %2 ms").arg(exitWithinMs).arg(exitMs));
        } else if (source == "boxgone") {
            runBoxGone();
        } else if (source == "linkdrop") {
            runLinkDrop();
        } else if (source == "timeout") {
            runTimeOut();
        } else if (key(source)) {
            const Exit exit = way == "sigterm"    ? Exit::Terminate
                              : way == "sighup"   ? Exit::HangUp
                              : source == "panel" ? Exit::WindowManager
                                                  : Exit::CloseButton;
            const qsizetype from = m_box->output().size();
            exitMs = leave(exit);
            check(m_log->contains("The box reported receive"), "the box's report waited for");
            if (waitForBox(" disconnected", from, "the box sees the client gone"))
                checkUnkeyedBeforeClosing(from);
        }
        // A run cut short still leaves in order.
        if (!m_finalized)
            app.finalize();
        std::printf("%s: left in %lld ms\n", qPrintable(name), static_cast<long long>(exitMs));
        check(m_log->contains("Leaving; transmit held by"), "the way out logged");
        if (m_link) {
            callInThreadOf(m_link.get(), [this] { m_link->close(); });
            m_linkThread.quit();
            m_linkThread.wait();
            m_link.reset();
        }
        m_tci.reset();
        m_catProgram.reset();
        m_keyerProgram.reset();
        m_box->kill();
        m_app = nullptr;
        result = failures() == 0 ? 0 : 1;
    }
    qInstallMessageHandler(nullptr);
    m_log.reset();
    AudioApi::instance()->waitUntilLoaded();
    while (portaudio::System::exists())
        portaudio::System::terminate();
    return result;
}

} // namespace

class TestTransmitSafety : public QObject
{
    Q_OBJECT

private slots:
    void transmitterLeftOff_data();
    void transmitterLeftOff();
};

void TestTransmitSafety::transmitterLeftOff_data()
{
    QTest::addColumn<QString>("run");
    const QList<QPair<QString, QString>> sources{
            {"panel", "the panel's push-to-talk held"},
            {"tci", "a TCI program"},
            {"cat", "a CAT program's TX;"},
            {"footswitch", "the foot switch"},
            {"paddle", "the paddle"},
            {"winkeyer", "a keyer program's text"},
            {"cwwindow", "the CW window's text"},
    };
    for (const auto &[source, what] : sources) {
        QTest::addRow("%s, window closed", qPrintable(what)) << source + ":close";
        QTest::addRow("%s, SIGTERM", qPrintable(what)) << source + ":sigterm";
    }
    QTest::addRow("a TCI program, SIGHUP") << "tci:sighup";
    QTest::addRow("a box that never answers") << "silentbox:close";
    QTest::addRow("no box any more") << "boxgone:close";
    QTest::addRow("link dropped while transmitting") << "linkdrop:close";
    QTest::addRow("transmit time-out") << "timeout:close";
}

void TestTransmitSafety::transmitterLeftOff()
{
    QFETCH(QString, run);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const SelfRun child = SelfRun::of({runFlag, run}, dir.path(), 6 * waitMs);
    QVERIFY2(child.ended, child.verdict().constData());
    QCOMPARE(child.status, QProcess::NormalExit);
    QVERIFY2(child.exitCode == 0, child.verdict().constData());
    for (const QByteArray &line : child.output.split('\n')) {
        if (line.contains(": left in "))
            qInfo("%s", line.constData());
    }
}

int main(int argc, char **argv)
{
    QCoreApplication::setOrganizationName("ZarerOruviv");
    QCoreApplication::setApplicationName("DezavUzavazIzirer");
    if (argc > 2 && qstrcmp(argv[1], runFlag) == 0) {
        TerminationSignals::install();
        qputenv("JACK_DEFAULT_SERVER",
                QByteArray("dz-transmit-") + QByteArray::number(QCoreApplication::applicationPid()));
        const QString name = QString::fromLocal8Bit(argv[2]);
        TransmitRun run;
        return run.exec(argc, argv, name);
    }
    QCoreApplication app(argc, argv);
    TestTransmitSafety test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_transmitsafety.moc"

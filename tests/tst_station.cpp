// Runs the QML tests of tests/station: the settings window driven as an operator drives it, with
// the station's real parts behind it. The sound devices are PortAudio's on the virtual ALSA
// devices, played and captured by the program's own audio manager; the serial ports are socat
// pseudo-terminal pairs, which the system's port list would not name.
#include "AudioApi.h"
#include "AudioManager.h"
#include "CatTS2000Emulator.h"
#include "HappensBefore.h"
#include "PanelLanguage.h"
#include "PortAudioSound.h"
#include "PtyPair.h"
#include "SerialPeer.h"
#include "SerialPortModel.h"
#include "VirtualSoundDevices.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSerialPort>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

#include <portaudiocpp/System.hxx>

#include <log4cplus/logger.h>
#include <log4cplus/nullappender.h>

#include <list>
#include <memory>

Q_IMPORT_QML_PLUGIN(contentPlugin)
Q_IMPORT_QML_PLUGIN(BackendInterfacePlugin)

namespace {

QVariantMap describe(const PortAudioSound *stream)
{
    if (!stream)
        return {};
    return {{"running", stream->isRunning()},
            {"api", stream->hostApi()},
            {"playback", stream->playDeviceName()},
            {"capture", stream->captureDeviceName()},
            {"openings", stream->openings()}};
}

} // namespace

// The station around the settings window, for the tests to arrange and to look at.
class Station : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList ports READ ports NOTIFY portsChanged)

public:
    Station()
    {
        for (const int number : {50, 60, 70, 80})
            plug(number);
        SerialPortModel::setPortLister([this] { return ports(); });
    }

    ~Station() override
    {
        stopCat();
        SerialPortModel::setPortLister({});
        if (!m_virtualName.isEmpty())
            QFile::remove(m_virtualName);
    }

    // Whether the settings list the serial ports the program finds on this system (links to
    // pseudo-terminals among them) or, as by default, the station's own ports only.
    Q_INVOKABLE void listSystemPorts(bool system)
    {
        if (system)
            SerialPortModel::setPortLister({});
        else
            SerialPortModel::setPortLister([this] { return ports(); });
    }

    // A virtual serial pair as an operator makes one ("socat pty,link=NAME pty,link=..."): its
    // first end's pseudo-terminal linked under a name of its own in the folder. Returns the
    // name (empty when socat failed); the CAT program's end is askCat's.
    Q_INVOKABLE QString plugVirtualPair(const QString &folder)
    {
        if (!m_virtualName.isEmpty())
            QFile::remove(m_virtualName);
        m_virtualName.clear();
        m_virtual = std::make_unique<PtyPair>();
        const QString terminal = QFileInfo(m_virtual->deviceEnd()).symLinkTarget();
        const QString name = QDir(folder).filePath(
                QStringLiteral("dz%1-virtual-cat").arg(QCoreApplication::applicationPid()));
        QFile::remove(name);
        if (!m_virtual->isPlugged() || !QFile::link(terminal, name))
            return {};
        m_virtualName = name;
        return name;
    }

    // Where the operator's links to pseudo-terminals are looked for: the user's runtime folder.
    Q_INVOKABLE QString runtimeFolder() const { return qEnvironmentVariable("XDG_RUNTIME_DIR"); }

    // A folder the settings do not look in.
    Q_INVOKABLE QString testFolder() const { return QDir::currentPath(); }

    // The CAT emulator as the program runs it, in a thread of its own, on the port of the
    // "catPort" setting, which it follows.
    Q_INVOKABLE void startCat()
    {
        stopCat();
        m_cat = new CatTS2000Emulator();
        m_catThread = std::make_unique<QThread>();
        m_catThread->setObjectName("catThread");
        m_cat->moveToThread(m_catThread.get());
        connect(m_catThread.get(), &QThread::started, m_cat, &CatTS2000Emulator::initialize);
        handOverWhenFinished(m_catThread.get());
        m_catThread->start();
    }

    // What the CAT emulator answers a command written on the virtual pair's other end, as a
    // logging program writes it; empty when nothing came within a second.
    Q_INVOKABLE QString askCat(const QString &command)
    {
        if (!m_virtual)
            return {};
        SerialPeer program(m_virtual->peerEnd());
        if (!program.isOpen() || !program.write(command.toLatin1()))
            return {};
        return QString::fromLatin1(program.readThrough(";", 1000));
    }

    // The program's end of every serial pair, as the system's port list would name them, in the
    // order the settings list them.
    QStringList ports() const
    {
        QStringList names;
        for (const Port &port : m_ports)
            names.append(port.name);
        return names;
    }

    // Plugs in another serial port, listed before every port there is, so that the rows of the
    // others move; returns its name (empty when socat failed).
    Q_INVOKABLE QString addPort()
    {
        m_firstNumber -= 10;
        return plug(m_firstNumber, true);
    }

    // Another program takes the port, so this one cannot open it.
    Q_INVOKABLE bool hold(const QString &port)
    {
        m_held = std::make_unique<QSerialPort>(port);
        return m_held->open(QIODevice::ReadWrite);
    }

    Q_INVOKABLE void release() { m_held.reset(); }

    // A fresh audio manager on the settings store the engine made: it follows the store's
    // changes from now on, as the running program's does.
    Q_INVOKABLE void startAudio()
    {
        AudioManager::resetInstance();
        AudioManager::getInstance();
    }

    Q_INVOKABLE void stopAudio() { AudioManager::resetInstance(); }

    // The panel's stream and the virtual cable's: whether each runs, on which host API and
    // devices, and how often it opened.
    Q_INVOKABLE QVariantMap mainStream() const { return describe(AudioManager::getInstance()->mainStream()); }

    Q_INVOKABLE QVariantMap cableStream() const
    {
        return describe(AudioManager::getInstance()->cableStream());
    }

signals:
    void portsChanged();

public:
    Q_INVOKABLE void stopCat()
    {
        if (!m_cat)
            return;
        QMetaObject::invokeMethod(m_cat, &CatTS2000Emulator::finilase, Qt::QueuedConnection);
        joinThread(m_catThread.get());
        delete m_cat;
        m_cat = nullptr;
        m_catThread.reset();
    }

private:
    struct Port
    {
        std::unique_ptr<PtyPair> pair;
        QString name;
    };

    // A port named by a link to the pair's first end: the name, unlike a pseudo-terminal's,
    // says where it sorts. The process's id keeps it apart from other tests' ports.
    QString plug(int number, bool first = false)
    {
        auto pair = std::make_unique<PtyPair>();
        const QString name = QDir::current().filePath(
                QStringLiteral("dz%1-port%2").arg(QCoreApplication::applicationPid()).arg(number));
        if (!pair->isPlugged() || !QFile::link(pair->deviceEnd(), name))
            return {};
        if (first)
            m_ports.push_front({std::move(pair), name});
        else
            m_ports.push_back({std::move(pair), name});
        emit portsChanged();
        return name;
    }

    std::list<Port> m_ports;
    int m_firstNumber = 50;
    std::unique_ptr<QSerialPort> m_held;
    std::unique_ptr<PtyPair> m_virtual;
    QString m_virtualName;
    CatTS2000Emulator *m_cat = nullptr;
    std::unique_ptr<QThread> m_catThread;
};

class Setup : public QObject
{
    Q_OBJECT

public slots:

    void applicationAvailable()
    {
        QCoreApplication::setOrganizationName("ZarerOruviv");
        QCoreApplication::setApplicationName("DezavUzavazIzirer");
        log4cplus::Logger::getRoot().addAppender(log4cplus::SharedAppenderPtr(new log4cplus::NullAppender));
        // No JACK server of another test is ever listed here.
        qputenv("JACK_DEFAULT_SERVER",
                "dz-station-" + QByteArray::number(QCoreApplication::applicationPid()));
        qputenv("JACK_NO_START_SERVER", "1");
        m_devices = std::make_unique<VirtualSoundDevices>(QDir::currentPath());
        if (!m_devices->install())
            qFatal("run through tests/isolated: the sound devices need a settings folder of their own");
        AudioApi::instance()->load(false);
        m_station = std::make_unique<Station>();
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath("qrc:/qt/qml");
        engine->rootContext()->setContextProperty("panelLanguage", new PanelLanguage(engine));
        engine->rootContext()->setContextProperty("station", m_station.get());
    }

    void cleanupTestCase()
    {
        AudioManager::resetInstance();
        m_station.reset();
        while (portaudio::System::exists())
            portaudio::System::terminate();
    }

private:
    std::unique_ptr<VirtualSoundDevices> m_devices;
    std::unique_ptr<Station> m_station;
};

QUICK_TEST_MAIN_WITH_SETUP(station, Setup)

#include "tst_station.moc"

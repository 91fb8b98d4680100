// Runs the QML tests of tests/station: the settings window driven as an operator drives it, with
// the station's real parts behind it. The sound devices are PortAudio's on the virtual ALSA
// devices, played and captured by the program's own audio manager; the serial ports are socat
// pseudo-terminal pairs, which the system's port list would not name.
#include "AudioApi.h"
#include "AudioManager.h"
#include "PanelLanguage.h"
#include "PortAudioSound.h"
#include "PtyPair.h"
#include "SerialPortModel.h"
#include "VirtualSoundDevices.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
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

    ~Station() override { SerialPortModel::setPortLister({}); }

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

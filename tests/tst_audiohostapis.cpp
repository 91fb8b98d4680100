// Which host APIs PortAudio opens, with a real JACK server (jackd's dummy driver) running beside
// the virtual ALSA devices: JACK's only when a stream is set to it, while the list of host APIs
// offers JACK whenever the server runs; and none at all before something needs the devices when
// no stream is set to one.
#include "AudioApi.h"
#include "AudioApiModel.h"
#include "AudioManager.h"
#include "Config.h"
#include "JackClientGate.h"
#include "JackServerProbe.h"
#include "LogCapture.h"
#include "PortAudioSound.h"
#include "SanitizerSlowdown.h"
#include "VirtualSoundDevices.h"

#include <QProcess>
#include <QSettings>
#include <QtTest>

#include <portaudiocpp/System.hxx>

#include <csignal>
#include <memory>

#include <sys/prctl.h>

namespace {

constexpr int waitMs = 20000 * sanitizerSlowdown;
const QString jack = QString::fromLatin1(AudioApi::jackApiName);

bool listsDevice(const QList<AudioDeviceInfo> &devices, const QString &name, const QString &api)
{
    return devices.contains(AudioDeviceInfo(name, api));
}

} // namespace

class TestAudioHostApis : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void jackOpensOnlyWhenAStreamUsesIt_data();
    void jackOpensOnlyWhenAStreamUsesIt();
    void streamTurningToJackReopensPortAudio();
    void listDropsJackWhenTheServerStops();
    void devicesProbedWhenFirstNeeded_data();
    void devicesProbedWhenFirstNeeded();

private:
    // Opens PortAudio as start-up does, with these host APIs stored for the two streams, and
    // waits for the devices as the streams do.
    void loadWithStored(const QString &api, const QString &vacApi);
    static void store(const QString &api, const QString &vacApi);
    static void closePortAudio();

    QProcess m_jackd;
    std::unique_ptr<VirtualSoundDevices> m_devices;
};

void TestAudioHostApis::initTestCase()
{
    QCoreApplication::setOrganizationName("ZarerOruviv");
    QCoreApplication::setApplicationName("DezavUzavazIzirer");
    LogCapture::initialise();
    const QByteArray server = "dz-hostapis-" + QByteArray::number(QCoreApplication::applicationPid());
    qputenv("JACK_DEFAULT_SERVER", server);
    qputenv("JACK_NO_START_SERVER", "1");
    qputenv("JACK_NO_AUDIO_RESERVATION", "1");
    m_devices = std::make_unique<VirtualSoundDevices>(QDir::currentPath());
    QVERIFY2(m_devices->install(), "run through tests/isolated");
    QVERIFY2(JackClientGate::isInPlace(), "the program must export its JACK client gate");

    QVERIFY(!JackServerProbe::serverRunning());
    m_jackd.setProgram("jackd");
    m_jackd.setArguments(
            {"--no-realtime", "-n", QString::fromLatin1(server), "-d", "dummy", "-r", "48000", "-p", "1024"});
    m_jackd.setProcessChannelMode(QProcess::MergedChannels);
    m_jackd.setStandardOutputFile(QProcess::nullDevice());
    // The server ends with the test, also when the test is killed before it can stop it.
    m_jackd.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_jackd.start();
    QVERIFY(m_jackd.waitForStarted(waitMs));
    QTRY_VERIFY_WITH_TIMEOUT(JackServerProbe::serverRunning(), waitMs);
}

void TestAudioHostApis::cleanup()
{
    AudioManager::resetInstance();
    closePortAudio();
}

void TestAudioHostApis::cleanupTestCase()
{
    if (m_jackd.state() != QProcess::NotRunning) {
        m_jackd.terminate();
        if (!m_jackd.waitForFinished(waitMs))
            m_jackd.kill();
    }
}

void TestAudioHostApis::closePortAudio()
{
    AudioApi::instance()->waitUntilLoaded();
    while (portaudio::System::exists())
        portaudio::System::terminate();
}

void TestAudioHostApis::store(const QString &api, const QString &vacApi)
{
    QSettings settings;
    settings.setValue("audio/api", api);
    settings.setValue("audio/vac_api", vacApi);
}

void TestAudioHostApis::loadWithStored(const QString &api, const QString &vacApi)
{
    store(api, vacApi);
    AudioApi *catalogue = AudioApi::instance();
    catalogue->prepare(Config::storedHostApis());
    bool loaded = false;
    QObject context;
    catalogue->whenLoaded(&context, [&] { loaded = true; });
    QTRY_VERIFY_WITH_TIMEOUT(loaded, waitMs);
    QVERIFY(!catalogue->isLoading());
}

void TestAudioHostApis::jackOpensOnlyWhenAStreamUsesIt_data()
{
    QTest::addColumn<QString>("api");
    QTest::addColumn<QString>("vacApi");
    QTest::addColumn<bool>("jackOpen");
    QTest::newRow("both streams on ALSA") << "ALSA"
                                          << "ALSA" << false;
    QTest::newRow("nothing chosen") << "off"
                                    << "" << false;
    QTest::newRow("main stream on JACK") << jack << "ALSA" << true;
    QTest::newRow("cable stream on JACK") << "ALSA" << jack << true;
}

void TestAudioHostApis::jackOpensOnlyWhenAStreamUsesIt()
{
    QFETCH(QString, api);
    QFETCH(QString, vacApi);
    QFETCH(bool, jackOpen);

    const int refusedBefore = JackClientGate::refusals();
    loadWithStored(api, vacApi);
    AudioApi *catalogue = AudioApi::instance();

    QCOMPARE(catalogue->isJackOpen(), jackOpen);
    QCOMPARE(Pa_HostApiTypeIdToHostApiIndex(paJACK) >= 0, jackOpen);
    QCOMPARE(JackClientGate::refusals() > refusedBefore, !jackOpen);
    QCOMPARE(listsDevice(catalogue->outputs(), "system", jack), jackOpen);
    // ALSA's devices are there either way, and so is JACK in the list of host APIs.
    QVERIFY(listsDevice(catalogue->outputs(), "dz_speaker", "ALSA"));
    QVERIFY(catalogue->hostApis().contains("ALSA"));
    QVERIFY(catalogue->hostApis().contains(jack));
}

void TestAudioHostApis::streamTurningToJackReopensPortAudio()
{
    loadWithStored("ALSA", "ALSA");
    Config config;
    config.setAudioApi("ALSA");
    config.setPlayback("dz_speaker");
    config.setMicrophone("");
    config.setVacApi("ALSA");
    config.setVacOutput("dz_vac_out");
    config.setVacInput("");
    AudioManager *audio = AudioManager::getInstance();
    PortAudioSound *main = audio->mainStream();
    PortAudioSound *cable = audio->cableStream();
    QVERIFY(main->isRunning());
    QVERIFY(cable->isRunning());
    QVERIFY(!AudioApi::instance()->isJackOpen());

    // The operator picks JACK for the panel's sound: PortAudio is reopened with JACK, the stream
    // plays on the server's device, and the cable stream is back on ALSA's.
    LogCapture log("AudioApi");
    config.setAudioApi(jack);
    config.setPlayback("system");
    QVERIFY(AudioApi::instance()->isJackOpen());
    QVERIFY(main->isRunning());
    QCOMPARE(main->hostApi(), jack);
    QVERIFY(cable->isRunning());
    QCOMPARE(cable->hostApi(), QString("ALSA"));
    QVERIFY(log.contains("Reopening PortAudio with its JACK host API"));

    // And back: the idle JACK client goes with it.
    config.setAudioApi("ALSA");
    config.setPlayback("dz_speaker");
    QVERIFY(!AudioApi::instance()->isJackOpen());
    QVERIFY(main->isRunning());
    QVERIFY(cable->isRunning());

    // A host API that needs no other set of PortAudio's leaves PortAudio as it is.
    const int reopenings = log.matching("Reopening PortAudio").size();
    config.setVacApi("off");
    QCOMPARE(log.matching("Reopening PortAudio").size(), reopenings);
    QVERIFY(main->isRunning());
}

void TestAudioHostApis::listDropsJackWhenTheServerStops()
{
    loadWithStored("ALSA", "");
    QVERIFY(AudioApi::instance()->hostApis().contains(jack));
    m_jackd.terminate();
    QVERIFY(m_jackd.waitForFinished(waitMs));
    QTRY_VERIFY_WITH_TIMEOUT(!AudioApi::instance()->hostApis().contains(jack), waitMs);
    QVERIFY(AudioApi::instance()->hostApis().contains("ALSA"));
}

void TestAudioHostApis::devicesProbedWhenFirstNeeded_data()
{
    // Who first needs the devices when start-up found no stream set to one.
    QTest::addColumn<bool>("streamTurnedOn");
    QTest::newRow("the operator turns the panel's sound on") << true;
    QTest::newRow("the settings screen lists the drivers") << false;
}

void TestAudioHostApis::devicesProbedWhenFirstNeeded()
{
    QFETCH(bool, streamTurnedOn);
    store("off", "");
    {
        QSettings settings;
        settings.setValue("audio/audio_output", "dz_speaker");
        settings.setValue("audio/audio_input", "");
    }
    AudioApi *catalogue = AudioApi::instance();
    catalogue->prepare(Config::storedHostApis());
    Config config;
    AudioManager *audio = AudioManager::getInstance();
    // The assembly is done and nothing has probed a device.
    QVERIFY(catalogue->isDeferred());
    QVERIFY(!catalogue->isLoading());
    QVERIFY(!portaudio::System::exists());

    if (streamTurnedOn) {
        config.setAudioApi("ALSA");
        QVERIFY(listsDevice(catalogue->outputs(), "dz_speaker", "ALSA"));
        QTRY_VERIFY_WITH_TIMEOUT(audio->mainStream()->isRunning(), waitMs);
        QCOMPARE(audio->mainStream()->hostApi(), QString("ALSA"));
    } else {
        AudioApiModel drivers;
        QTRY_VERIFY_WITH_TIMEOUT(drivers.indexOf("ALSA") > 0, waitMs);
        QVERIFY(listsDevice(catalogue->outputs(), "dz_speaker", "ALSA"));
        QVERIFY(!audio->mainStream()->isRunning());
    }
    QVERIFY(!catalogue->isDeferred());
    QVERIFY(!catalogue->isJackOpen());
}

QTEST_GUILESS_MAIN(TestAudioHostApis)
#include "tst_audiohostapis.moc"

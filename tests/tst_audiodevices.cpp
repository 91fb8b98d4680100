// The device catalogue and real PortAudio streams on the virtual ALSA devices.
#include "AudioApi.h"
#include "AudioDeviceInfo.h"
#include "LogCapture.h"
#include "PortAudioSound.h"
#include "VirtualSoundDevices.h"

#include <QtTest>

#include <portaudiocpp/Device.hxx>
#include <portaudiocpp/System.hxx>

#include <algorithm>
#include <cstring>
#include <sstream>

namespace {

// Waits for the callback to drain the jitter buffer: the devices are unpaced, so this takes
// milliseconds.
constexpr int waitMs = 5000;

// Builds `samples` 16-bit samples counting up from `start` and returns their bytes in host byte
// order. For example, ramp(3, 5) gives the samples 5, 6 and 7 as six bytes. The stream test calls
// ramp(480, 1) and ramp(480, 481), so the two pieces join into one run from 1 to 960.
Buffer ramp(int samples, int start)
{
    QVector<std::int16_t> values(samples);
    for (int i = 0; i < samples; ++i)
        values[i] = static_cast<std::int16_t>(start + i);
    // Two bytes per sample, so the memcpy below copies exactly the vector's contents.
    Buffer bytes(static_cast<std::size_t>(samples) * 2);
    std::memcpy(bytes.data(), values.constData(), bytes.size());
    return bytes;
}

} // namespace

// QtTest runs the private slots in the order they are declared, and they share the AudioApi
// singleton. catalogueIsEmptyBeforeRefresh must come before any refresh. catalogueLookups does no
// refresh of its own, so it relies on the catalogue that catalogueListsVirtualDevices filled.
class TestAudioDevices : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void catalogueIsEmptyBeforeRefresh();
    void deviceInfoText_data();
    void deviceInfoText();
    void deviceInfoOrder_data();
    void deviceInfoOrder();
    void catalogueListsVirtualDevices();
    void catalogueLookups_data();
    void catalogueLookups();
    void streamPlaysReceiveAudioOnBothChannels();
    void directionsThatCannotOpenAreLeftOut_data();
    void directionsThatCannotOpenAreLeftOut();

private:
    // Created in initTestCase on the current directory; the stream test also asks it where
    // dz_speaker's output landed.
    std::unique_ptr<VirtualSoundDevices> m_devices;
};

void TestAudioDevices::initTestCase()
{
    // Keeps the JACK client library from launching a server when PortAudio probes its JACK host
    // API.
    qputenv("JACK_NO_START_SERVER", "1");
    LogCapture::initialise();
    // The virtual devices are installed before PortAudio initialises, because PortAudio lists its
    // devices when it initialises.
    m_devices = std::make_unique<VirtualSoundDevices>(QDir::currentPath());
    QVERIFY2(m_devices->install(),
             "run through tests/isolated: the devices need a settings folder of their own");
    portaudio::System::initialize();
}

void TestAudioDevices::cleanupTestCase()
{
    // Terminates only if PortAudio is still initialised, so a failed initTestCase does not end in
    // a second failure here.
    if (portaudio::System::exists())
        portaudio::System::terminate();
}

// Only meaningful as the first catalogue test: AudioApi::instance() is shared, and nothing has
// refreshed it yet.
void TestAudioDevices::catalogueIsEmptyBeforeRefresh()
{
    AudioApi *catalogue = AudioApi::instance();
    QVERIFY(catalogue->inputs().isEmpty());
    QVERIFY(catalogue->outputs().isEmpty());
    QVERIFY(!catalogue->getInput(AudioDeviceInfo("dz_mic", "ALSA")));
    QVERIFY(!catalogue->getOutput(AudioDeviceInfo("dz_speaker", "ALSA")));
}

// Each row pairs a device with its toString() text ("name {api}") and with what the << operators
// write. The "empty fields" row shows that the space and braces appear even when both fields are
// empty.
void TestAudioDevices::deviceInfoText_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("api");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("streamed");

    QTest::newRow("pulse on ALSA") << "pulse"
                                   << "ALSA"
                                   << "pulse {ALSA}"
                                   << "{name: 'pulse' api: 'ALSA'";
    QTest::newRow("empty fields") << ""
                                  << ""
                                  << " {}"
                                  << "{name: '' api: ''";
    // A name with a non-ASCII character, to check that the narrow and wide streams and toString()
    // all keep it intact.
    QTest::newRow("non-ASCII") << QString::fromUtf8("Mikrofon \xc3\xbc") << "JACK"
                               << QString::fromUtf8("Mikrofon \xc3\xbc {JACK}")
                               << QString::fromUtf8("{name: 'Mikrofon \xc3\xbc' api: 'JACK'");
}

void TestAudioDevices::deviceInfoText()
{
    QFETCH(QString, name);
    QFETCH(QString, api);
    QFETCH(QString, text);
    QFETCH(QString, streamed);

    const AudioDeviceInfo info(name, api);
    QCOMPARE(info.toString(), text);
    std::ostringstream narrow;
    narrow << info;
    QCOMPARE(QString::fromStdString(narrow.str()), streamed);
    // The wide stream must yield the same text as the narrow one.
    std::wostringstream wide;
    wide << info;
    QCOMPARE(QString::fromStdWString(wide.str()), streamed);

    // The byte arrays hold the UTF-8 data for the whole constructor call below; the const char *
    // constructor must equal the QString one.
    const QByteArray nameUtf8 = name.toUtf8();
    const QByteArray apiUtf8 = api.toUtf8();
    QCOMPARE(AudioDeviceInfo(nameUtf8.constData(), apiUtf8.constData()), info);
    // The cast selects the const char * constructor. Null pointers must give the same device as
    // empty QStrings.
    QCOMPARE(AudioDeviceInfo(static_cast<const char *>(nullptr), nullptr),
             AudioDeviceInfo(QString(), QString()));
}

void TestAudioDevices::deviceInfoOrder_data()
{
    QTest::addColumn<QString>("nameA");
    QTest::addColumn<QString>("apiA");
    QTest::addColumn<QString>("nameB");
    QTest::addColumn<QString>("apiB");
    QTest::addColumn<bool>("aBeforeB");

    // Order compares the API first, then the name, case-sensitively. "ALSA" < "JACK" puts
    // zeta/ALSA first. 'Z' sorts before 'a', so Zeta precedes alpha. default/JACK is not before
    // default/ALSA. Equal entries are not before each other.
    QTest::newRow("api decides before name") << "zeta"
                                             << "ALSA"
                                             << "alpha"
                                             << "JACK" << true;
    QTest::newRow("same api: by name") << "alpha"
                                       << "ALSA"
                                       << "beta"
                                       << "ALSA" << true;
    QTest::newRow("upper case sorts first") << "Zeta"
                                            << "ALSA"
                                            << "alpha"
                                            << "ALSA" << true;
    QTest::newRow("equal") << "dz_mic"
                           << "ALSA"
                           << "dz_mic"
                           << "ALSA" << false;
    QTest::newRow("same name, two apis") << "default"
                                         << "JACK"
                                         << "default"
                                         << "ALSA" << false;
}

void TestAudioDevices::deviceInfoOrder()
{
    QFETCH(QString, nameA);
    QFETCH(QString, apiA);
    QFETCH(QString, nameB);
    QFETCH(QString, apiB);
    QFETCH(bool, aBeforeB);

    const AudioDeviceInfo a(nameA, apiA);
    const AudioDeviceInfo b(nameB, apiB);
    // When a < b is expected, b < a must then be false. For the equal row, only a < b being false
    // is checked.
    QCOMPARE(a < b, aBeforeB);
    if (aBeforeB)
        QVERIFY(!(b < a));
}

// The refresh must log one DEBUG line per device in the form "{ALSA | name, inputs: n, outputs:
// m}". dz_speaker's line is matched whole, with both anchors.
void TestAudioDevices::catalogueListsVirtualDevices()
{
    AudioApi *catalogue = AudioApi::instance();
    LogCapture log("AudioApi");
    catalogue->refresh();
    QVERIFY2(log.contains("- {ALSA | dz_capture_only, inputs: ", log4cplus::DEBUG_LOG_LEVEL),
             qPrintable(log.lines().join('\n')));
    const QRegularExpression speakerLine(
            "^DEBUG \\[AudioApi\\] - \\{ALSA \\| dz_speaker, inputs: \\d+, outputs: \\d+\\}$");
    QVERIFY(!log.lines().filter(speakerLine).isEmpty());
    const QList<AudioDeviceInfo> inputs = catalogue->inputs();
    const QList<AudioDeviceInfo> outputs = catalogue->outputs();

    for (const char *name : {"dz_mic", "dz_vac_in", "dz_capture_only"})
        QVERIFY2(inputs.contains(AudioDeviceInfo(name, "ALSA")), name);
    for (const char *name : {"dz_speaker", "dz_speaker2", "dz_vac_out"})
        QVERIFY2(outputs.contains(AudioDeviceInfo(name, "ALSA")), name);
    // A capture-only device appears among the inputs only.
    QVERIFY(!outputs.contains(AudioDeviceInfo("dz_capture_only", "ALSA")));
    // Both lists must be sorted by the operator< tested in deviceInfoOrder.
    QVERIFY(std::is_sorted(inputs.cbegin(), inputs.cend()));
    QVERIFY(std::is_sorted(outputs.cbegin(), outputs.cend()));

    // A second refresh keeps every entry once.
    catalogue->refresh();
    // Equal lists after the second refresh show that entries are not appended again.
    QCOMPARE(catalogue->inputs(), inputs);
    QCOMPARE(catalogue->outputs(), outputs);
}

// Lookups match name and API exactly and case-sensitively, so "alsa" or "DZ_MIC" find nothing.
void TestAudioDevices::catalogueLookups_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("api");
    QTest::addColumn<bool>("isInput");
    QTest::addColumn<bool>("isOutput");

    QTest::newRow("full-duplex device") << "dz_mic"
                                        << "ALSA" << true << true;
    QTest::newRow("capture only") << "dz_capture_only"
                                  << "ALSA" << true << false;
    QTest::newRow("api in other case") << "dz_mic"
                                       << "alsa" << false << false;
    QTest::newRow("name in other case") << "DZ_MIC"
                                        << "ALSA" << false << false;
    QTest::newRow("unknown") << "nothing"
                             << "ALSA" << false << false;
}

void TestAudioDevices::catalogueLookups()
{
    QFETCH(QString, name);
    QFETCH(QString, api);
    QFETCH(bool, isInput);
    QFETCH(bool, isOutput);

    AudioApi *catalogue = AudioApi::instance();
    const AudioDeviceInfo info(name, api);
    portaudio::Device *input = catalogue->getInput(info);
    portaudio::Device *output = catalogue->getOutput(info);
    QCOMPARE(input != nullptr, isInput);
    QCOMPARE(output != nullptr, isOutput);
    if (input)
        QCOMPARE(QString::fromUtf8(input->name()), name);
}

// The two queued ramps must reach both channels of dz_speaker's recording. The recording is
// expected to hold silence, then the 960 samples, then at least 48 silent samples.
void TestAudioDevices::streamPlaysReceiveAudioOnBothChannels()
{
    AudioApi::instance()->refresh();
    PortAudioSound stream(Mic);
    stream.setObjectName("AudioPlay");
    stream.setApi("ALSA");
    stream.setPlayDeviceName("dz_speaker");
    stream.setCaptureDeviceName("dz_mic");
    // Jitter buffer length 0.
    stream.setAudioBufferLen(0);
    stream.writeRemoteAudioData(ramp(480, 1));
    stream.writeRemoteAudioData(ramp(480, 481));

    stream.startPlaying();
    QVERIFY(stream.isRunning());
    QVERIFY(stream.hasInput());
    QVERIFY(stream.hasOutput());
    const QString file = m_devices->speakerFile("dz_speaker");
    // Once the callback has taken the last piece, stopping plays out what PortAudio holds.
    QTRY_VERIFY_WITH_TIMEOUT(stream.waitingPieces() == 0, waitMs);
    stream.stopPlaying();
    QVERIFY(!stream.isRunning());

    const QVector<std::int16_t> recorded = VirtualSoundDevices::readSamples(file);
    const QVector<std::int16_t> left = VirtualSoundDevices::channel(recorded, 0);
    const QVector<std::int16_t> right = VirtualSoundDevices::channel(recorded, 1);
    // Compared over their common length: the left and right channels must carry the same samples.
    QCOMPARE(left.mid(0, right.size()), right.mid(0, left.size()));
    QVector<std::int16_t> expected(960);
    for (int i = 0; i < 960; ++i)
        expected[i] = static_cast<std::int16_t>(i < 48 ? std::lround((i + 1) * i / 100.0) : i + 1);
    // The unscaled stretch expected[48..147] is found in the left channel, and 48 is subtracted to
    // locate the first played sample.
    const qsizetype start = VirtualSoundDevices::find(left, expected.mid(48, 100)) - 48;
    QVERIFY(start >= 0);
    QVERIFY(VirtualSoundDevices::isSilent(left, 0, start));
    QCOMPARE(left.mid(start, 960), expected);
    // The 48 samples after the ramp must exist and be silent.
    QVERIFY(left.size() >= start + 960 + 48);
    QVERIFY(VirtualSoundDevices::isSilent(left, start + 960, start + 960 + 48));
}

// Each row names the capture and playback devices and the expected running state and directions.
// It also gives a text that must appear in an ERROR line, matched as a substring.
void TestAudioDevices::directionsThatCannotOpenAreLeftOut_data()
{
    QTest::addColumn<QString>("capture");
    QTest::addColumn<QString>("playback");
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("input");
    QTest::addColumn<bool>("output");
    QTest::addColumn<QString>("logged");

    QTest::newRow("capture only, no playback name") << "dz_capture_only"
                                                    << "" << true << true << false << "";
    QTest::newRow("playback not in catalogue")
            << "dz_mic"
            << "nowhere" << true << true << false << " Device OUTPUT:nowhere HostApi:ALSA not found";
    QTest::newRow("capture-only device as playback")
            << ""
            << "dz_capture_only" << false << false << false << " Input and outout device cannot be open.";
    QTest::newRow("capture not in catalogue")
            << "nowhere"
            << "dz_speaker2" << true << false << true << " Device INPUT:nowhere HostApi:ALSA not found";
    QTest::newRow("no names at all") << ""
                                     << "" << false << false << false << "";
}

// Rows with no names or with unopenable devices check that a stream opens only the directions it
// can, or does not run at all.
void TestAudioDevices::directionsThatCannotOpenAreLeftOut()
{
    QFETCH(QString, capture);
    QFETCH(QString, playback);
    QFETCH(bool, running);
    QFETCH(bool, input);
    QFETCH(bool, output);
    QFETCH(QString, logged);

    AudioApi::instance()->refresh();
    LogCapture log("AudioPlay");
    PortAudioSound stream(Mic);
    stream.setApi("ALSA");
    stream.setCaptureDeviceName(capture);
    stream.setPlayDeviceName(playback);
    stream.startPlaying();
    QCOMPARE(stream.isRunning(), running);
    QCOMPARE(stream.hasInput(), input);
    QCOMPARE(stream.hasOutput(), output);
    // An empty QString matches any ERROR line, so the negative check asserts that nothing was
    // logged at ERROR level.
    if (!logged.isEmpty())
        QVERIFY2(log.contains(logged, log4cplus::ERROR_LOG_LEVEL), qPrintable(log.lines().join('\n')));
    else // nothing missing: no error at all
        QVERIFY2(!log.contains(QString(), log4cplus::ERROR_LOG_LEVEL), qPrintable(log.lines().join('\n')));
    // Called in every row, whether or not the stream started.
    stream.stopPlaying();
}

// Runs the tests under a QCoreApplication; the moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(TestAudioDevices)
#include "tst_audiodevices.moc"

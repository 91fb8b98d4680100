// Transmit audio end to end: a known signal captured through a real PortAudio stream on the
// virtual devices (or handed in by the TCI source), framed and encoded by the audio manager, sent
// by the datagram channel and read by the simulated box. What the box receives must be exactly the
// datagrams recorded in tests/golden: Opus encoding is deterministic for the same frames and
// settings, so any change in framing, order or encoding shows up as a byte that differs.
//
// DZ_RECORD_TRANSMIT_GOLDEN=1 writes the recordings anew instead of comparing against them.
#include "AudioApi.h"
#include "AudioManager.h"
#include "Config.h"
#include "CrossThreadCall.h"
#include "HappensBefore.h"
#include "LogCapture.h"
#include "LoopbackBox.h"
#include "PortAudioSound.h"
#include "SimDatagramServer.h"
#include "UdpClient.h"
#include "VirtualSoundDevices.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <QtTest>

#include <portaudiocpp/System.hxx>

#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

constexpr int waitMs = 20000;
constexpr int signalSamples = 72000; // 1.5 s

// Speech-like: three partials under a slow syllable envelope, with a little noise.
QVector<std::int16_t> voice()
{
    QVector<std::int16_t> out(signalSamples);
    std::uint32_t noise = 12345;
    for (int i = 0; i < signalSamples; ++i) {
        const double t = i / 48000.0;
        const double envelope = 0.55 + 0.45 * std::sin(2 * M_PI * 3.1 * t);
        const double partials = 7000 * std::sin(2 * M_PI * 220 * t)
                                + 3500 * std::sin(2 * M_PI * 660 * t + 0.3)
                                + 1800 * std::sin(2 * M_PI * 1430 * t + 1.1);
        noise = noise * 1664525u + 1013904223u;
        const double hiss = (static_cast<int>(noise >> 16) - 32768) / 64.0;
        out[i] = static_cast<std::int16_t>(std::lround(envelope * partials + hiss));
    }
    return out;
}

struct Datagram
{
    PayloadType type;
    qint32 sequence;
    QByteArray payload;
};

// One recording: per datagram its type (1 byte), payload length (2 bytes, little-endian) and
// payload.
QByteArray serialise(const QList<Datagram> &datagrams)
{
    QByteArray out;
    for (const Datagram &d : datagrams) {
        out.append(char(d.type));
        const quint16 length = quint16(d.payload.size());
        out.append(char(length & 0xff));
        out.append(char(length >> 8));
        out.append(d.payload);
    }
    return out;
}

QString goldenPath(const QString &name)
{
    return QStringLiteral(DZ_SOURCE_DIR "/tests/golden/transmit-%1.bin").arg(name);
}

} // namespace

class TestTransmitPath : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void boxReceivesTheRecordedDatagrams_data();
    void boxReceivesTheRecordedDatagrams();

private:
    // A copy of the test's own, made under the lock: one still shared with the list the box's
    // thread appends to would be copied apart outside it.
    QList<Datagram> received() const
    {
        std::lock_guard lock(m_mutex);
        QList<Datagram> copy = m_received;
        copy.detach();
        return copy;
    }

    void feedTci(const QVector<std::int16_t> &signal, const QList<int> &blockBytes);

    std::unique_ptr<VirtualSoundDevices> m_devices;
    std::unique_ptr<Config> m_config;
    QVector<std::int16_t> m_signal;
    std::unique_ptr<LoopbackBox> m_box;
    UdpClient *m_client = nullptr;
    QThread *m_clientThread = nullptr;
    mutable std::mutex m_mutex;
    QList<Datagram> m_received;
};

void TestTransmitPath::initTestCase()
{
    qputenv("JACK_NO_START_SERVER", "1");
    LogCapture::initialise();
    QCoreApplication::setOrganizationName("ZarerOruviv");
    QCoreApplication::setApplicationName("DezavUzavazIzirer");
    qRegisterMetaType<AudioStreamType>("AudioStreamType");
    qRegisterMetaType<UdpClient::LinkState>("UdpClient::LinkState");
    m_devices = std::make_unique<VirtualSoundDevices>(QDir::currentPath());
    m_signal = voice();
    QVERIFY(VirtualSoundDevices::writeSamples(m_devices->micFile(), m_signal));
    QVERIFY(VirtualSoundDevices::writeSamples(m_devices->vacInFile(), m_signal));
    QVERIFY2(m_devices->install(),
             "run through tests/isolated: the devices need a settings folder of their own");
    portaudio::System::initialize();
    AudioApi::instance()->refresh();
    m_config = std::make_unique<Config>();
    m_config->setAudioApi("ALSA");
    m_config->setVacApi("ALSA");
}

void TestTransmitPath::init()
{
    m_config->setMicrophone("");
    m_config->setPlayback("");
    m_config->setVacInput("");
    m_config->setVacOutput("");
    m_config->setMicLevel(100);
    m_config->setVacInputLevel(100);

    m_box = std::make_unique<LoopbackBox>();
    QVERIFY(m_box->start(m_config.get()));
    m_box->run([this] { m_box->server()->setStreaming(false); });
    m_received.clear();
    connect(
            m_box->server(), &SimDatagramServer::clientDatagram, m_box->server(),
            [this](PayloadType type, bool flag, qint32 sequence, qint64, QByteArray payload) {
                if (flag) {
                    std::lock_guard lock(m_mutex);
                    m_received.append({type, sequence, payload});
                }
            },
            Qt::DirectConnection);

    // A manager of its own for every row: the encoder starts afresh, as in a new program.
    AudioManager::resetInstance();
    AudioManager::getInstance();
    m_clientThread = new QThread;
    m_clientThread->setObjectName("udp_thread");
    m_client = new UdpClient;
    m_client->moveToThread(m_clientThread);
    handOverWhenFinished(m_clientThread);
    m_clientThread->start();
    callInThreadOf(m_client, [this] { m_client->startUdp(); });
    QTRY_VERIFY_WITH_TIMEOUT(
            [this] {
                bool known = false;
                callInThreadOf(m_client, [&] { known = !m_client->boxAddress().isNull(); });
                return known;
            }(),
            waitMs);
}

void TestTransmitPath::cleanup()
{
    AudioManager::getInstance()->resetAudioCaptureType();
    AudioManager::getInstance()->stopAll();
    callInThreadOf(m_client, [this] { m_client->finalise(); });
    QVERIFY(joinThread(m_clientThread, QDeadlineTimer(5000)));
    delete m_client;
    delete m_clientThread;
    m_box.reset();
    AudioManager::resetInstance();
}

void TestTransmitPath::cleanupTestCase()
{
    m_config.reset();
    if (portaudio::System::exists())
        portaudio::System::terminate();
}

void TestTransmitPath::feedTci(const QVector<std::int16_t> &signal, const QList<int> &blockBytes)
{
    // The TCI server hands its blocks over from a thread of its own.
    std::thread tci([&] {
        const auto *bytes = reinterpret_cast<const unsigned char *>(signal.constData());
        const int total = int(signal.size()) * 2;
        int offset = 0;
        for (int i = 0; offset < total; ++i) {
            const int size = std::min(blockBytes[i % blockBytes.size()], total - offset);
            AudioManager::getInstance()->addPcmData(bytes + offset, std::size_t(size), Tci);
            offset += size;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    tci.join();
}

void TestTransmitPath::boxReceivesTheRecordedDatagrams_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("source");
    QTest::addColumn<bool>("compress");
    QTest::addColumn<int>("mtu");
    QTest::addColumn<QList<int>>("tciBlocks");
    // How many datagrams to compare; 0 for every whole frame or chunk of the signal. The virtual
    // devices run unpaced, so captured raw chunks reach the box in one burst, and a burst longer
    // than its socket's buffer would lose datagrams before the box reads them.
    QTest::addColumn<int>("compared");

    QTest::newRow("microphone, opus") << "mic-opus" << int(Mic) << true << 1300 << QList<int>{} << 0;
    QTest::newRow("cable, opus") << "vac-opus" << int(Vac) << true << 1300 << QList<int>{} << 0;
    QTest::newRow("tci, opus, uneven blocks") << "tci-opus" << int(Tci) << true << 1300
                                              << QList<int>{2048, 2048, 5760, 4800, 1000, 96, 2046} << 0;
    QTest::newRow("microphone, pcm") << "mic-pcm" << int(Mic) << false << 1300 << QList<int>{} << 30;
    QTest::newRow("tci, pcm") << "tci-pcm" << int(Tci) << false << 800 << QList<int>{2048, 5760, 100} << 0;
}

void TestTransmitPath::boxReceivesTheRecordedDatagrams()
{
    QFETCH(QString, name);
    QFETCH(int, source);
    QFETCH(bool, compress);
    QFETCH(int, mtu);
    QFETCH(QList<int>, tciBlocks);
    QFETCH(int, compared);

    AudioManager *audio = AudioManager::getInstance();
    audio->needCompressAudio(compress);
    audio->mtuSize(mtu);
    const int bytesPerDatagram = compress ? int(AudioManager::frameBytes) : audio->pcmChunkSize();
    // Only whole frames or chunks of the signal: what follows it is the device's silence.
    const int expected = compared ? compared : signalSamples * 2 / bytesPerDatagram;

    // Transmission starts before the stream opens, so capture begins with the signal's first
    // sample.
    switch (source) {
    case Mic:
        audio->setAudioCaptureTypeToMic();
        m_config->setMicrophone("dz_capture_only");
        QVERIFY(audio->mainStream()->isRunning());
        break;
    case Vac:
        audio->setAudioCaptureTypeToVAC();
        m_config->setVacInput("dz_vac_in");
        QVERIFY(audio->cableStream()->isRunning());
        break;
    default:
        audio->setAudioCaptureTypeToTCI();
        feedTci(m_signal, tciBlocks);
        break;
    }
    QTRY_VERIFY_WITH_TIMEOUT(received().size() >= expected, waitMs);
    audio->resetAudioCaptureType();
    audio->stopAll();

    QList<Datagram> datagrams = received().mid(0, expected);
    for (int i = 0; i < datagrams.size(); ++i)
        QCOMPARE(datagrams[i].sequence, i);
    const QByteArray got = serialise(datagrams);

    QFile golden(goldenPath(name));
    if (qEnvironmentVariableIsSet("DZ_RECORD_TRANSMIT_GOLDEN")) {
        QVERIFY(QDir().mkpath(QFileInfo(golden).absolutePath()));
        QVERIFY(golden.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(golden.write(got), got.size());
        return;
    }
    QVERIFY2(golden.open(QIODevice::ReadOnly), qPrintable(golden.fileName()));
    const QByteArray want = golden.readAll();
    if (got != want) {
        qsizetype at = 0;
        while (at < got.size() && at < want.size() && got[at] == want[at])
            ++at;
        QFAIL(qPrintable(QStringLiteral("%1 bytes received, %2 recorded; first difference at byte %3")
                                 .arg(got.size())
                                 .arg(want.size())
                                 .arg(at)));
    }
}

QTEST_GUILESS_MAIN(TestTransmitPath)
#include "tst_transmitpath.moc"

// Transmit audio end to end: a known signal captured through a real PortAudio stream on the
// virtual devices (or handed in by the TCI source), framed and encoded by the audio manager, sent
// by the datagram channel and read by the simulated box.
//
// What is the same on every machine is pinned exactly: each audio datagram's type, flag and
// sequence number, the count and order of the frames, raw PCM byte for byte, and each Opus
// packet's first byte (its TOC: one 20 ms CELT frame, fullband, mono). The Opus bytes themselves
// are not: libopus and the C library's maths pick their code paths by the processor, so another
// processor encodes the same sound into other bytes. The Opus audio is judged by what it carries:
// what the box received is decoded and compared, frame by frame, with the decoded recording in
// tests/golden.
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

#include <opus/opus.h>
#include <portaudiocpp/System.hxx>

#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

constexpr int waitMs = 20000;
constexpr int signalSamples = 72000; // 1.5 s
constexpr int frameSamples = 960;    // 20 ms

// Every transmit Opus packet: configuration 31 (CELT only, fullband, 20 ms), mono, one frame.
constexpr quint8 opusToc = 0xf8;

// How far the decoded audio may stand from the decoded recording. Another encoder's bytes for the
// same sound (tried: encoder complexities 0 to 5, constant bitrate) leave at most 0.2 of a
// frame's energy as difference and change the gain by under 1 %; a frame moved, left out, doubled
// or swapped with its neighbour leaves 2.4 or more in some frame, and a level 5 % off changes the
// gain by 5 %.
constexpr double largestFrameDifference = 0.5;
constexpr double largestGainError = 0.03;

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
    bool flag;
    qint32 sequence;
    QByteArray payload;
};

bool isAudio(PayloadType type)
{
    return type == PayloadType::Opus || type == PayloadType::Pcm || type == PayloadType::TciOpus
           || type == PayloadType::TciPcm;
}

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

QList<Datagram> deserialise(const QByteArray &recording)
{
    QList<Datagram> out;
    qsizetype at = 0;
    while (at + 3 <= recording.size()) {
        const auto type = PayloadType(recording[at]);
        const int length = quint8(recording[at + 1]) | quint8(recording[at + 2]) << 8;
        out.append({type, true, qint32(out.size()), recording.mid(at + 3, length)});
        at += 3 + length;
    }
    return out;
}

QString goldenPath(const QString &name)
{
    return QStringLiteral(DZ_SOURCE_DIR "/tests/golden/transmit-%1.bin").arg(name);
}

// The packets decoded one after the other by a decoder of their own, as the box decodes them.
QVector<std::int16_t> decoded(const QList<Datagram> &packets)
{
    int error = OPUS_OK;
    OpusDecoder *decoder = opus_decoder_create(48000, 1, &error);
    if (error != OPUS_OK)
        return {};
    QVector<std::int16_t> out;
    QVector<std::int16_t> frame(frameSamples);
    for (const Datagram &packet : packets) {
        const int samples
                = opus_decode(decoder, reinterpret_cast<const unsigned char *>(packet.payload.constData()),
                              opus_int32(packet.payload.size()), frame.data(), frameSamples, 0);
        frame.resize(std::max(samples, 0));
        out += frame;
        frame.resize(frameSamples);
    }
    opus_decoder_destroy(decoder);
    return out;
}

// Why the decoded audio is not the recording's, frame by frame and in its level; empty when it is.
QString differenceFromRecording(const QVector<std::int16_t> &got, const QVector<std::int16_t> &want)
{
    if (got.size() != want.size())
        return QStringLiteral("%1 samples decoded, %2 from the recording").arg(got.size()).arg(want.size());
    double cross = 0;
    double energy = 0;
    for (qsizetype frame = 0; frame * frameSamples < want.size(); ++frame) {
        double difference = 0;
        double frameEnergy = 0;
        for (qsizetype i = frame * frameSamples; i < (frame + 1) * frameSamples; ++i) {
            const double a = got[i];
            const double b = want[i];
            difference += (a - b) * (a - b);
            frameEnergy += b * b;
            cross += a * b;
        }
        energy += frameEnergy;
        if (difference > largestFrameDifference * frameEnergy) {
            return QStringLiteral("frame %1 differs from the recording's by %2 of its energy")
                    .arg(frame)
                    .arg(difference / frameEnergy, 0, 'f', 3);
        }
    }
    const double gain = cross / energy;
    if (std::abs(gain - 1.0) > largestGainError)
        return QStringLiteral("the audio has %1 times the recording's level").arg(gain, 0, 'f', 3);
    return {};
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

    void boxReceivesTheRecordedAudio_data();
    void boxReceivesTheRecordedAudio();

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

    QList<Datagram> receivedAudio() const
    {
        QList<Datagram> audio = received();
        audio.removeIf([](const Datagram &d) { return !isAudio(d.type); });
        return audio;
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
                std::lock_guard lock(m_mutex);
                m_received.append({type, flag, sequence, payload});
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

void TestTransmitPath::boxReceivesTheRecordedAudio_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("source");
    QTest::addColumn<bool>("compress");
    QTest::addColumn<int>("mtu");
    QTest::addColumn<QList<int>>("tciBlocks");
    // The payload type on the wire, and the bytes of each datagram's payload.
    QTest::addColumn<int>("payloadType");
    QTest::addColumn<int>("payloadBytes");
    // How many datagrams to compare; 0 for every whole frame or chunk of the signal. The virtual
    // devices run unpaced, so captured raw chunks reach the box in one burst, and a burst longer
    // than its socket's buffer would lose datagrams before the box reads them.
    QTest::addColumn<int>("compared");

    // Opus payloads vary in length; 0 leaves it unchecked.
    QTest::newRow("microphone, opus")
            << "mic-opus" << int(Mic) << true << 1300 << QList<int>{} << 1 << 0 << 0;
    QTest::newRow("cable, opus") << "vac-opus" << int(Vac) << true << 1300 << QList<int>{} << 1 << 0 << 0;
    QTest::newRow("tci, opus, uneven blocks")
            << "tci-opus" << int(Tci) << true << 1300 << QList<int>{2048, 2048, 5760, 4800, 1000, 96, 2046}
            << 7 << 0 << 0;
    // Raw chunks: the largest multiple of 1 ms that fits the MTU with the datagram's header.
    QTest::newRow("microphone, pcm") << "mic-pcm" << int(Mic) << false << 1300 << QList<int>{} << 6 << 1248
                                     << 30;
    QTest::newRow("tci, pcm") << "tci-pcm" << int(Tci) << false << 800 << QList<int>{2048, 5760, 100} << 8
                              << 768 << 0;
}

void TestTransmitPath::boxReceivesTheRecordedAudio()
{
    QFETCH(QString, name);
    QFETCH(int, source);
    QFETCH(bool, compress);
    QFETCH(int, mtu);
    QFETCH(QList<int>, tciBlocks);
    QFETCH(int, payloadType);
    QFETCH(int, payloadBytes);
    QFETCH(int, compared);

    AudioManager *audio = AudioManager::getInstance();
    audio->needCompressAudio(compress);
    audio->mtuSize(mtu);
    const int bytesPerDatagram = compress ? frameSamples * 2 : payloadBytes;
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
    QTRY_VERIFY_WITH_TIMEOUT(receivedAudio().size() >= expected, waitMs);
    audio->resetAudioCaptureType();
    audio->stopAll();

    const QList<Datagram> datagrams = receivedAudio().mid(0, expected);
    for (int i = 0; i < datagrams.size(); ++i) {
        const Datagram &d = datagrams[i];
        QCOMPARE(int(d.type), payloadType);
        QVERIFY(d.flag);
        QCOMPARE(d.sequence, i);
        if (payloadBytes)
            QCOMPARE(d.payload.size(), payloadBytes);
        if (compress) {
            QVERIFY(!d.payload.isEmpty());
            QCOMPARE(quint8(d.payload[0]), opusToc);
            QCOMPARE(
                    opus_packet_get_nb_samples(reinterpret_cast<const unsigned char *>(d.payload.constData()),
                                               opus_int32(d.payload.size()), 48000),
                    frameSamples);
        }
    }

    QFile golden(goldenPath(name));
    if (qEnvironmentVariableIsSet("DZ_RECORD_TRANSMIT_GOLDEN")) {
        QVERIFY(QDir().mkpath(QFileInfo(golden).absolutePath()));
        QVERIFY(golden.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QByteArray recording = serialise(datagrams);
        QCOMPARE(golden.write(recording), recording.size());
        return;
    }
    QVERIFY2(golden.open(QIODevice::ReadOnly), qPrintable(golden.fileName()));
    const QList<Datagram> recorded = deserialise(golden.readAll());
    QCOMPARE(recorded.size(), expected);

    if (!compress) {
        // Raw audio is the same everywhere, byte for byte.
        for (int i = 0; i < expected; ++i) {
            QCOMPARE(int(recorded[i].type), payloadType);
            QVERIFY2(datagrams[i].payload == recorded[i].payload,
                     qPrintable(QStringLiteral("chunk %1 differs from the recording").arg(i)));
        }
        return;
    }
    for (const Datagram &d : recorded)
        QCOMPARE(quint8(d.payload.at(0)), opusToc);
    qInfo("%s", serialise(datagrams) == serialise(recorded) ? "Opus bytes as recorded"
                                                            : "Opus bytes differ from the recording's");
    const QString difference = differenceFromRecording(decoded(datagrams), decoded(recorded));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

QTEST_GUILESS_MAIN(TestTransmitPath)
#include "tst_transmitpath.moc"

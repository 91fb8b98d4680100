/*
 * Writes an ALSA configuration of test sound devices into the run's own settings folder and offers
 * helpers for the raw 16-bit sample files behind those devices. Capture devices read their samples
 * from files in m_folder, and playback devices write theirs to files there. Each device runs on a
 * slave: "null" by default, or with Pace::Jack a plug over a jack device. The static helpers
 * write, read, split, measure and search such sample files.
 */
#include "VirtualSoundDevices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>
#include <cstring>

namespace {

// A file device whose playback output goes to /dev/null and whose capture input is read from
// infile; %1 is the name, %2 the input file and %3 the slave.
QString captureDevice(const QString &name, const QString &infile, const QString &slave)
{
    return QString("pcm.%1 {\n"
                   "    type file\n"
                   "    slave.pcm \"%3\"\n"
                   "    file \"/dev/null\"\n"
                   "    infile \"%2\"\n"
                   "    format \"raw\"\n"
                   "    hint.description \"Test capture %1\"\n"
                   "}\n")
            .arg(name, infile, slave);
}

// The samples played to this device are written raw to the file, so the file holds exactly what
// the program played.
QString playbackDevice(const QString &name, const QString &file, const QString &slave)
{
    return QString("pcm.%1 {\n"
                   "    type file\n"
                   "    slave.pcm \"%3\"\n"
                   "    file \"%2\"\n"
                   "    format \"raw\"\n"
                   "    hint.description \"Test playback %1\"\n"
                   "}\n")
            .arg(name, file, slave);
}

} // namespace

VirtualSoundDevices::VirtualSoundDevices(const QString &folder, Pace pace)
    : m_folder(QDir(folder).absolutePath())
    , m_pace(pace)
{}

// The first three characters of the device name are dropped: "dz_speaker" becomes
// "<folder>/speaker.raw".
QString VirtualSoundDevices::speakerFile(const QString &device) const
{
    return m_folder + "/" + device.mid(3) + ".raw";
}

bool VirtualSoundDevices::install() const
{
    // Only ever into a settings folder of the run's own (tests/isolated gives each test one):
    // never over the user's own ALSA configuration.
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    // Installing is refused when XDG_CONFIG_HOME is unset or points at the default .config in the
    // home folder.
    if (configHome.isEmpty() || QDir(configHome) == QDir(QDir::homePath() + "/.config"))
        return false;
    if (!QDir().mkpath(configHome + "/alsa") || !QDir().mkpath(brokenFolder()))
        return false;

    QString text;
    // Without Pace::Jack, every device runs on ALSA's null device.
    QString slave = "null";
    if (m_pace == Pace::Jack) {
        // The jack plugin takes float samples only; plug converts the 16-bit ones.
        slave = "dz_jack";
        text += "pcm.dz_jack_float {\n"
                "    type jack\n"
                "    playback_ports { 0 system:playback_1 1 system:playback_2 }\n"
                "    capture_ports { 0 system:capture_1 }\n"
                "}\n"
                "pcm.dz_jack {\n"
                "    type plug\n"
                "    slave.pcm \"dz_jack_float\"\n"
                "}\n";
    }
    text += captureDevice("dz_mic", micFile(), slave);
    text += captureDevice("dz_vac_in", vacInFile(), slave);
    // dz_mic and dz_mic_file both read the same micFile().
    text += captureDevice("dz_mic_file", micFile(), slave);
    text += captureDevice("dz_broken_in", brokenFolder() + "/in.raw", slave);
    // The asym device offers only a capture side, taken from dz_mic_file, so opening it for
    // playback finds nothing.
    text += "pcm.dz_capture_only {\n"
            "    type asym\n"
            "    capture.pcm \"dz_mic_file\"\n"
            "    hint.description \"Test capture only\"\n"
            "}\n";
    for (const QString name : {"dz_speaker", "dz_speaker2", "dz_vac_out"})
        text += playbackDevice(name, speakerFile(name), slave);

    // Each missing input gets one second of silence (48000 zero samples); an existing file keeps
    // whatever a test wrote into it before.
    for (const QString &input : {micFile(), vacInFile(), brokenFolder() + "/in.raw"}) {
        if (!QFileInfo::exists(input) && !writeSamples(input, QVector<std::int16_t>(48000, 0)))
            return false;
    }

    QFile file(configHome + "/alsa/asoundrc");
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The temporary QTextStream flushes into the file when it is destroyed at the end of this
    // statement, before file.flush().
    QTextStream(&file) << text;
    return file.flush();
}

bool VirtualSoundDevices::writeSamples(const QString &path, const QVector<std::int16_t> &samples)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Two bytes per sample, written straight from memory in the host's byte order.
    const qint64 bytes = static_cast<qint64>(samples.size()) * 2;
    return file.write(reinterpret_cast<const char *>(samples.constData()), bytes) == bytes;
}

QVector<std::int16_t> VirtualSoundDevices::readSamples(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // An odd trailing byte is dropped.
    QVector<std::int16_t> samples(bytes.size() / 2);
    // An empty vector has no storage to copy into (its data() is null).
    if (!samples.isEmpty())
        std::memcpy(samples.data(), bytes.constData(), static_cast<std::size_t>(samples.size()) * 2);
    return samples;
}

QVector<std::int16_t> VirtualSoundDevices::channel(const QVector<std::int16_t> &interleaved, int index)
{
    QVector<std::int16_t> out;
    out.reserve(interleaved.size() / 2);
    // Index 0 takes the left samples of interleaved stereo and index 1 the right ones.
    for (qsizetype i = index; i < interleaved.size(); i += 2)
        out.append(interleaved[i]);
    return out;
}

qint64 VirtualSoundDevices::fileSize(const QString &path)
{
    return QFileInfo(path).size();
}

qsizetype VirtualSoundDevices::find(const QVector<std::int16_t> &samples, const QVector<std::int16_t> &needle,
                                    qsizetype from)
{
    // The start is clamped to the size. std::search with an empty needle matches at the start,
    // which is why an empty needle is mapped to -1 below.
    const auto found = std::search(samples.cbegin() + std::min(from, samples.size()), samples.cend(),
                                   needle.cbegin(), needle.cend());
    return found == samples.cend() || needle.isEmpty() ? -1 : found - samples.cbegin();
}

bool VirtualSoundDevices::isSilent(const QVector<std::int16_t> &samples, qsizetype from, qsizetype to)
{
    from = std::max<qsizetype>(0, from);
    to = std::min(to, samples.size());
    // std::min(from, to) keeps the range from being reversed; a `to` below `from` gives an empty
    // range, which all_of counts as silent.
    return std::all_of(samples.cbegin() + std::min(from, to), samples.cbegin() + to,
                       [](std::int16_t sample) { return sample == 0; });
}

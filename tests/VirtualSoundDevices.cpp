#include "VirtualSoundDevices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cstring>

namespace {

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

QString VirtualSoundDevices::speakerFile(const QString &device) const
{
    if (device == "dz_broken")
        return brokenFolder() + "/speaker.raw";
    return m_folder + "/" + device.mid(3) + ".raw";
}

bool VirtualSoundDevices::install() const
{
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (configHome.isEmpty())
        configHome = QDir::homePath() + "/.config";
    if (!QDir().mkpath(configHome + "/alsa") || !QDir().mkpath(brokenFolder()))
        return false;

    QString text;
    QString slave = "null";
    if (m_pace == Pace::Jack) {
        slave = "dz_jack";
        text += "pcm.dz_jack {\n"
                "    type jack\n"
                "    playback_ports { 0 system:playback_1 1 system:playback_2 }\n"
                "    capture_ports { 0 system:capture_1 }\n"
                "}\n";
    }
    text += captureDevice("dz_mic", micFile(), slave);
    text += captureDevice("dz_vac_in", vacInFile(), slave);
    text += captureDevice("dz_mic_file", micFile(), slave);
    text += "pcm.dz_capture_only {\n"
            "    type asym\n"
            "    capture.pcm \"dz_mic_file\"\n"
            "    hint.description \"Test capture only\"\n"
            "}\n";
    for (const QString name : {"dz_speaker", "dz_speaker2", "dz_vac_out", "dz_broken"})
        text += playbackDevice(name, speakerFile(name), slave);

    for (const QString &input : {micFile(), vacInFile()}) {
        if (!QFileInfo::exists(input) && !writeSamples(input, QVector<std::int16_t>(48000, 0)))
            return false;
    }

    QFile file(configHome + "/alsa/asoundrc");
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream(&file) << text;
    return file.flush();
}

bool VirtualSoundDevices::writeSamples(const QString &path, const QVector<std::int16_t> &samples)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const qint64 bytes = static_cast<qint64>(samples.size()) * 2;
    return file.write(reinterpret_cast<const char *>(samples.constData()), bytes) == bytes;
}

QVector<std::int16_t> VirtualSoundDevices::readSamples(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    QVector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.constData(), static_cast<std::size_t>(samples.size()) * 2);
    return samples;
}

QVector<std::int16_t> VirtualSoundDevices::channel(const QVector<std::int16_t> &interleaved, int index)
{
    QVector<std::int16_t> out;
    out.reserve(interleaved.size() / 2);
    for (qsizetype i = index; i < interleaved.size(); i += 2)
        out.append(interleaved[i]);
    return out;
}

qint64 VirtualSoundDevices::fileSize(const QString &path)
{
    return QFileInfo(path).size();
}

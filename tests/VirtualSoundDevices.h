#pragma once

#include <QString>
#include <QVector>

#include <cstdint>

// Sound devices without sound hardware, for PortAudio's ALSA host API. An ALSA configuration is
// written to $XDG_CONFIG_HOME/alsa/asoundrc before PortAudio is initialised. Every device is
// ALSA's file plugin: a capture device reads a raw file the test writes (16-bit little-endian,
// mono, 48000 Hz), a playback device writes a raw file the test reads back (16-bit, two
// interleaved channels). Over the null device the streams run unpaced, as fast as the machine
// goes, so tests count samples rather than time; over ALSA's jack plugin (with a running
// "jackd -d dummy -r 48000") they run at the real sample rate.
class VirtualSoundDevices
{
public:
    enum class Pace { Unpaced, Jack };

    // Capture devices: "dz_mic", "dz_vac_in", "dz_capture_only" (capture only, reads the
    // microphone's file), "dz_broken_in" (reads a file in brokenFolder(): remove the folder
    // and opening the device fails). Playback devices: "dz_speaker", "dz_speaker2", "dz_vac_out".
    explicit VirtualSoundDevices(const QString &folder, Pace pace = Pace::Unpaced);

    // Writes the configuration; false when it cannot be written or when XDG_CONFIG_HOME does
    // not name a folder of this run's own.
    bool install() const;

    QString micFile() const { return m_folder + "/mic.raw"; }

    QString vacInFile() const { return m_folder + "/vac_in.raw"; }

    QString speakerFile(const QString &device = "dz_speaker") const;

    QString brokenFolder() const { return m_folder + "/broken"; }

    static bool writeSamples(const QString &path, const QVector<std::int16_t> &samples);
    // The whole file as 16-bit samples (a trailing odd byte is ignored).
    static QVector<std::int16_t> readSamples(const QString &path);
    // One channel of an interleaved stereo recording.
    static QVector<std::int16_t> channel(const QVector<std::int16_t> &interleaved, int index);
    static qint64 fileSize(const QString &path);
    // Where needle first occurs in samples at or after from; -1 when nowhere. A playback file
    // starts with the silence that primes the device, so tests look for what they played.
    static qsizetype find(const QVector<std::int16_t> &samples, const QVector<std::int16_t> &needle,
                          qsizetype from = 0);
    static bool isSilent(const QVector<std::int16_t> &samples, qsizetype from, qsizetype to);

private:
    QString m_folder;
    Pace m_pace;
};

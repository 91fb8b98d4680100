#pragma once

#include "AudioDeviceInfo.h"

#include <QList>
#include <QMap>

namespace portaudio {
class Device;
class System;
} // namespace portaudio

// The sound devices the client can use: for each direction, those on which PortAudio confirms
// one channel of 16-bit samples at 48000 Hz. Filled once at start-up after PortAudio is
// initialised and only read afterwards. The device pointers point into PortAudio's own table.
class AudioApi
{
public:
    static AudioApi *instance();

    void refresh();

    QList<AudioDeviceInfo> inputs() const { return m_inputs.keys(); }

    QList<AudioDeviceInfo> outputs() const { return m_outputs.keys(); }

    portaudio::Device *getInput(const AudioDeviceInfo &info) const { return m_inputs.value(info, nullptr); }

    portaudio::Device *getOutput(const AudioDeviceInfo &info) const { return m_outputs.value(info, nullptr); }

    AudioApi(const AudioApi &) = delete;
    AudioApi &operator=(const AudioApi &) = delete;

private:
    AudioApi();

    portaudio::System &m_system;
    QMap<AudioDeviceInfo, portaudio::Device *> m_inputs;
    QMap<AudioDeviceInfo, portaudio::Device *> m_outputs;
};

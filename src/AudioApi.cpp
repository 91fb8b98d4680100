/*
 * Builds the catalogue of usable sound devices by walking PortAudio's device list and asking, for
 * each device, whether a mono 16-bit 48000 Hz stream would open in each direction. The devices
 * that pass go into two maps keyed by device and host API name, which the header's accessors read.
 * The constructor only takes a reference to PortAudio's System singleton, so refresh() needs
 * PortAudio already initialised.
 */
#include "AudioApi.h"

#include <portaudiocpp/Device.hxx>
#include <portaudiocpp/DirectionSpecificStreamParameters.hxx>
#include <portaudiocpp/HostApi.hxx>
#include <portaudiocpp/StreamParameters.hxx>
#include <portaudiocpp/System.hxx>
#include <portaudiocpp/SystemDeviceIterator.hxx>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

AudioApi *AudioApi::instance()
{
    // A function-local static: built on the first call, the same object on every later call.
    static AudioApi catalogue;
    return &catalogue;
}

AudioApi::AudioApi()
    : m_system(portaudio::System::instance())
{}

void AudioApi::refresh()
{
    static const log4cplus::Logger logger = log4cplus::Logger::getInstance("AudioApi");
    for (auto it = m_system.devicesBegin(); it != m_system.devicesEnd(); ++it) {
        portaudio::Device &device = *it;
        // One channel of 16-bit integer samples with no host-specific info; the same half serves
        // as input in one check and as output in the other.
        const portaudio::DirectionSpecificStreamParameters direction(device, 1, portaudio::INT16, false, 0.0,
                                                                     nullptr);
        const portaudio::DirectionSpecificStreamParameters none
                = portaudio::DirectionSpecificStreamParameters::null();
        const AudioDeviceInfo info(device.name(), device.hostApi().name());
        LOG4CPLUS_DEBUG(logger, "- "
                                        << "{" << device.hostApi().name() << " | " << device.name()
                                        << ", inputs: " << device.maxInputChannels()
                                        << ", outputs: " << device.maxOutputChannels() << "}");
        // isSupported asks PortAudio whether these parameters would open, without opening a
        // stream; the null other half makes each check one-directional, so a device able to do
        // both lands in both maps.
        const portaudio::StreamParameters asInput(direction, none, 48000.0, 0, paNoFlag);
        if (asInput.isSupported())
            m_inputs.insert(info, &device);
        const portaudio::StreamParameters asOutput(none, direction, 48000.0, 0, paNoFlag);
        if (asOutput.isSupported())
            m_outputs.insert(info, &device);
    }
}

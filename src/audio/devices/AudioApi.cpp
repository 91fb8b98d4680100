/*
 * Keeps one process-wide catalogue of PortAudio capture and playback devices, keyed by device name
 * and host API name, and decides when PortAudio is opened. prepare either starts probing on a
 * background loader thread or, when no stream names a device, defers probing until whenLoaded
 * first asks; whenLoaded queues callbacks that finishLoading posts back to their context objects.
 * The paths that change the tables first join the loader through waitUntilLoaded. reopen closes
 * PortAudio entirely and opens it again with or without its JACK host API, which needsReopenFor
 * decides.
 */
#include "AudioApi.h"

#include "JackClientGate.h"
#include "JackServerProbe.h"

#include <QObject>
#include <QSet>

#include <alsa/asoundlib.h>
#include <portaudio.h>
#include <portaudiocpp/Device.hxx>
#include <portaudiocpp/DirectionSpecificStreamParameters.hxx>
#include <portaudiocpp/HostApi.hxx>
#include <portaudiocpp/StreamParameters.hxx>
#include <portaudiocpp/System.hxx>
#include <portaudiocpp/SystemDeviceIterator.hxx>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <pthread.h>

namespace {

const log4cplus::Logger &logger()
{
    static const log4cplus::Logger instance = log4cplus::Logger::getInstance("AudioApi");
    return instance;
}

} // namespace

AudioApi *AudioApi::instance()
{
    // A function-local static: built on the first call and shared by all callers.
    static AudioApi catalogue;
    return &catalogue;
}

bool AudioApi::needsJack(const QStringList &hostApis)
{
    return hostApis.contains(QLatin1String(jackApiName));
}

bool AudioApi::needsDevices(const QStringList &hostApis)
{
    // Any host API other than an empty name or the off name needs the devices probed.
    return std::any_of(hostApis.cbegin(), hostApis.cend(),
                       [](const QString &api) { return !api.isEmpty() && api != QLatin1String(offApiName); });
}

void AudioApi::prepare(const QStringList &hostApis)
{
    if (needsDevices(hostApis)) {
        startLoading(needsJack(hostApis));
        return;
    }
    // Any loader still running is joined first; the JACK choice is kept for startDeferredLoading.
    waitUntilLoaded();
    m_deferred = true;
    m_deferredJack = needsJack(hostApis);
    LOG4CPLUS_INFO(logger(),
                   "No stream is set to a sound device: the devices are probed when first asked for");
}

void AudioApi::startDeferredLoading()
{
    if (!m_deferred)
        return;
    startLoading(m_deferredJack);
}

void AudioApi::startLoading(bool withJack)
{
    // An earlier loader must be joined first, because assigning to m_loader while it still holds a
    // joinable thread would end the program.
    waitUntilLoaded();
    m_deferred = false;
    // Set before the thread starts, so a whenLoaded call made right after this queues its callback
    // instead of running it against tables still being filled.
    m_loading.store(true);
    m_loader = std::thread([this, withJack] {
        pthread_setname_np(pthread_self(), "AudioInit");
        open(withJack);
        // Runs on the loader thread after open, clearing m_loading and posting the queued
        // callbacks.
        finishLoading();
    });
}

// The synchronous counterpart of startLoading: probes on the calling thread.
void AudioApi::load(bool withJack)
{
    waitUntilLoaded();
    m_deferred = false;
    open(withJack);
}

void AudioApi::open(bool withJack)
{
    const auto start = std::chrono::steady_clock::now();
    m_jackAllowed = withJack;
    JackClientGate::setPortAudioMayConnect(withJack);
    try {
        // A PortAudio opened afresh has a device table of its own.
        if (!portaudio::System::exists()) {
            m_inputs.clear();
            m_outputs.clear();
        }
        portaudio::System::initialize();
        refresh();
    } catch (const std::exception &error) {
        // The panel still runs; the sound devices are simply missing.
        LOG4CPLUS_ERROR(log4cplus::Logger::getRoot(), "Cannot initialise PortAudio: " << error.what());
    }
    // Probing the devices loaded ALSA's plugins (and the codec libraries some of them pull in)
    // and parsed its configuration; neither is needed until a stream opens, which loads what it
    // uses again. Streams already open keep what they hold.
    snd_config_update_free_global();
    const auto took
            = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    LOG4CPLUS_INFO(logger(), "Sound devices probed in "
                                     << took.count() << " ms" << (withJack ? ", JACK included" : "") << ": "
                                     << m_inputs.size() << " capture, " << m_outputs.size() << " playback");
}

void AudioApi::finishLoading()
{
    std::vector<Waiter> waiters;
    {
        // m_loading is cleared and the waiters are taken under the same lock whenLoaded uses, so
        // each waiter is either taken here or sees loading finished and runs itself; none is lost.
        std::lock_guard lock(m_waitersMutex);
        m_loading.store(false);
        waiters.swap(m_waiters);
    }
    for (Waiter &waiter : waiters) {
        QObject *context = waiter.context.data();
        // A context destroyed in the meantime leaves the guarded pointer null, and its callback is
        // dropped.
        if (!context)
            continue;
        // Queued to the context's thread, where waitUntilLoaded joins the loader before done runs.
        QMetaObject::invokeMethod(
                context,
                [this, done = std::move(waiter.done)] {
                    waitUntilLoaded();
                    done();
                },
                Qt::QueuedConnection);
    }
}

void AudioApi::waitUntilLoaded()
{
    // Never joins from the loader thread itself, which would deadlock; a thread already joined is
    // not joinable and is skipped.
    if (m_loader.joinable() && m_loader.get_id() != std::this_thread::get_id())
        m_loader.join();
}

void AudioApi::whenLoaded(QObject *context, std::function<void()> done)
{
    // A deferred catalogue starts loading on the first request.
    startDeferredLoading();
    {
        std::lock_guard lock(m_waitersMutex);
        if (m_loading.load()) {
            m_waiters.push_back({context, std::move(done)});
            return;
        }
    }
    // When no load is running, any finished loader is joined and done runs at once on the caller's
    // thread.
    waitUntilLoaded();
    done();
}

void AudioApi::reopen(bool withJack)
{
    waitUntilLoaded();
    m_deferred = false;
    LOG4CPLUS_INFO(logger(),
                   "Reopening PortAudio " << (withJack ? "with" : "without") << " its JACK host API");
    // The devices belong to PortAudio's table, which closing PortAudio frees.
    m_inputs.clear();
    m_outputs.clear();
    try {
        // Terminated until no PortAudio system exists, undoing every earlier initialise, so open
        // starts from a fresh device table.
        while (portaudio::System::exists())
            portaudio::System::terminate();
    } catch (const std::exception &error) {
        LOG4CPLUS_ERROR(logger(), "Cannot close PortAudio: " << error.what());
    }
    open(withJack);
}

bool AudioApi::isJackOpen() const
{
    return portaudio::System::exists() && Pa_HostApiTypeIdToHostApiIndex(paJACK) >= 0;
}

bool AudioApi::needsReopenFor(const QStringList &hostApis) const
{
    const bool withJack = needsJack(hostApis);
    // A change in whether JACK is wanted always needs a reopen.
    if (withJack != m_jackAllowed)
        return true;
    // JACK was wanted but its server was not there when PortAudio opened.
    return withJack && !isJackOpen() && JackServerProbe::serverRunning();
}

void AudioApi::refresh()
{
    if (!portaudio::System::exists())
        return;
    portaudio::System &system = portaudio::System::instance();
    for (auto it = system.devicesBegin(); it != system.devicesEnd(); ++it) {
        portaudio::Device &device = *it;
        // Each device is tested for mono 16-bit at 48000 Hz, the format the streams use, once as
        // input and once as output.
        const portaudio::DirectionSpecificStreamParameters direction(device, 1, portaudio::INT16, false, 0.0,
                                                                     nullptr);
        const portaudio::DirectionSpecificStreamParameters none
                = portaudio::DirectionSpecificStreamParameters::null();
        const AudioDeviceInfo info(device.name(), device.hostApi().name());
        LOG4CPLUS_DEBUG(logger(), "- "
                                          << "{" << device.hostApi().name() << " | " << device.name()
                                          << ", inputs: " << device.maxInputChannels()
                                          << ", outputs: " << device.maxOutputChannels() << "}");
        const portaudio::StreamParameters asInput(direction, none, 48000.0, 0, paNoFlag);
        // A device that supports both directions appears in both tables, each entry pointing into
        // PortAudio's own device table.
        if (asInput.isSupported())
            m_inputs.insert(info, &device);
        const portaudio::StreamParameters asOutput(none, direction, 48000.0, 0, paNoFlag);
        if (asOutput.isSupported())
            m_outputs.insert(info, &device);
    }
}

QStringList AudioApi::hostApis() const
{
    QSet<QString> names;
    for (const AudioDeviceInfo &info : m_inputs.keys())
        names.insert(info.api());
    for (const AudioDeviceInfo &info : m_outputs.keys())
        names.insert(info.api());
    // JACK is offered when its server is running even though PortAudio was opened without it, so
    // choosing it can lead to a reopen.
    if (!isJackOpen() && JackServerProbe::serverRunning())
        names.insert(QLatin1String(jackApiName));
    return QStringList(names.cbegin(), names.cend());
}

#pragma once

#include "AudioDeviceInfo.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QStringList>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class QObject;

namespace portaudio {
class Device;
} // namespace portaudio

// The sound devices the client can use: for each direction, those on which PortAudio confirms
// one channel of 16-bit samples at 48000 Hz. The device pointers point into PortAudio's own table.
//
// Opening PortAudio means probing every sound device of the machine, which takes longer than
// loading the panel and loads ALSA's plugins with the libraries they pull in; startLoading() does
// it on a thread of its own while the panel loads, and whenLoaded() joins it before the first
// stream opens. Where no stream is set to a host API, prepare() leaves it to the first whenLoaded()
// (the settings screen's lists, a stream set to a host API). The catalogue is then only read, on the
// main thread, until PortAudio is reopened with another set of host APIs (reopen()).
//
// PortAudio's JACK host API is opened only when a stream is to use it (JackClientGate); the
// list of host APIs still offers JACK whenever a JACK server runs.
class AudioApi
{
public:
    static constexpr const char *jackApiName = "JACK Audio Connection Kit";
    // The host API setting of a stream that stays closed.
    static constexpr const char *offApiName = "off";

    static AudioApi *instance();

    // Whether streams set to these host APIs need PortAudio's JACK host API.
    static bool needsJack(const QStringList &hostApis);
    // Whether any of these host APIs is one a stream opens on (not "off", not unset).
    static bool needsDevices(const QStringList &hostApis);

    // For the streams' stored host APIs: starts loading at once when a stream needs the
    // devices, otherwise leaves it to the first whenLoaded().
    void prepare(const QStringList &hostApis);

    // Opens PortAudio and fills the catalogue on a thread of its own, with the JACK host API
    // when withJack (the host APIs stored for the streams need it).
    void startLoading(bool withJack);
    // The same on the calling thread, with the JACK host API when withJack.
    void load(bool withJack);

    bool isLoading() const { return m_loading.load(); }

    // Whether prepare() left the load for later and nothing has asked for the devices since.
    bool isDeferred() const { return m_deferred; }

    // Returns once no load is in progress.
    void waitUntilLoaded();
    // Calls done on context's thread once no load is in progress: at once when none is,
    // otherwise queued there when the load ends (and never if context is gone by then). A load
    // that prepare() left for later starts now.
    void whenLoaded(QObject *context, std::function<void()> done);

    // Closes PortAudio and opens it again, with its JACK host API when withJack, and fills the
    // catalogue anew. Every stream must be closed before: closing PortAudio frees the devices.
    void reopen(bool withJack);
    // Whether the host APIs of the streams need PortAudio to be reopened.
    bool needsReopenFor(const QStringList &hostApis) const;
    // Whether PortAudio runs its JACK host API now.
    bool isJackOpen() const;

    void refresh();

    QList<AudioDeviceInfo> inputs() const { return m_inputs.keys(); }

    QList<AudioDeviceInfo> outputs() const { return m_outputs.keys(); }

    // The host APIs of the listed devices, and JACK's while a JACK server runs even though
    // PortAudio has not opened it.
    QStringList hostApis() const;

    portaudio::Device *getInput(const AudioDeviceInfo &info) const { return m_inputs.value(info, nullptr); }

    portaudio::Device *getOutput(const AudioDeviceInfo &info) const { return m_outputs.value(info, nullptr); }

    AudioApi(const AudioApi &) = delete;
    AudioApi &operator=(const AudioApi &) = delete;

private:
    AudioApi() = default;

    struct Waiter
    {
        QPointer<QObject> context;
        std::function<void()> done;
    };

    void open(bool withJack);
    void finishLoading();
    void startDeferredLoading();

    bool m_jackAllowed = false;
    // Whether prepare() left the load for the first whenLoaded(), and with which JACK choice.
    bool m_deferred = false;
    bool m_deferredJack = false;
    QMap<AudioDeviceInfo, portaudio::Device *> m_inputs;
    QMap<AudioDeviceInfo, portaudio::Device *> m_outputs;

    std::thread m_loader;
    std::atomic<bool> m_loading{false};
    std::mutex m_waitersMutex;
    std::vector<Waiter> m_waiters;
};

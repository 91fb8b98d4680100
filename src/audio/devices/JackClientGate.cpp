/*
 * Exports a jack_client_open that refuses PortAudio's client request, picked out by its client
 * name, while the flag is off. It hands every other request to the library's own function, found
 * further along the link order. The flag and the refusal count are atomics, so the setter on one
 * thread and PortAudio's loading thread can use them at the same time.
 */
#include "JackClientGate.h"

#include <jack/jack.h>

#include <dlfcn.h>

#include <array>
#include <atomic>
#include <cstdarg>
#include <cstring>

namespace {

std::atomic<bool> mayConnect{false};
std::atomic<int> refused{0};

using ClientOpen = jack_client_t *(*)(const char *, jack_options_t, jack_status_t *, ...);

ClientOpen libraryClientOpen()
{
    // RTLD_NEXT skips this executable's own definition and finds the library's. The lookup runs
    // once, and a null result stays cached.
    static const auto open = reinterpret_cast<ClientOpen>(dlsym(RTLD_NEXT, "jack_client_open"));
    return open;
}

} // namespace

namespace JackClientGate {

void setPortAudioMayConnect(bool allowed)
{
    mayConnect.store(allowed);
}

bool portAudioMayConnect()
{
    return mayConnect.load();
}

bool isInPlace()
{
    // Where the executable exports the gate, the process-wide lookup finds it before the library.
    const void *found = dlsym(RTLD_DEFAULT, "jack_client_open");
    // Equal pointers mean the process-wide lookup reaches the library itself, so PortAudio's calls
    // go around the gate.
    return found && found != reinterpret_cast<const void *>(libraryClientOpen());
}

int refusals()
{
    return refused.load();
}

} // namespace JackClientGate

extern "C" __attribute__((visibility("default"))) jack_client_t *
jack_client_open(const char *clientName, jack_options_t options, jack_status_t *status, ...)
{
    // Only the name is checked: a request under any other name, or with no name, goes on to the
    // library even while the gate is closed.
    if (!mayConnect.load() && clientName
        && std::strcmp(clientName, JackClientGate::portAudioClientName) == 0) {
        refused.fetch_add(1);
        if (status)
            *status = static_cast<jack_status_t>(JackFailure | JackServerFailed);
        return nullptr;
    }

    const ClientOpen open = libraryClientOpen();
    if (!open) {
        if (status)
            *status = static_cast<jack_status_t>(JackFailure | JackInitFailure);
        return nullptr;
    }
    // The optional arguments, all strings, come in this order, each only when its option is set.
    std::array<const char *, 4> extra{};
    std::size_t count = 0;
    va_list arguments;
    va_start(arguments, status);
    // Reading them in this order keeps each string with its option. For example,
    // JackServerName|JackSessionID puts the server name in extra[0] and the session id in
    // extra[1].
    for (const int option : {JackServerName, JackLoadName, JackLoadInit, JackSessionID}) {
        if (options & option)
            extra[count++] = va_arg(arguments, const char *);
    }
    va_end(arguments);
    return open(clientName, options, status, extra[0], extra[1], extra[2], extra[3]);
}

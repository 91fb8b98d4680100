// A TCI client's text messages: this input cut at every 0xFF byte (which UTF-8 text never
// holds) into messages, each decoded as the WebSocket does and handed to a fresh server that
// allows transmitting, so every command reaches its handler and its reply.
#include "FuzzEnvironment.h"
#include "FuzzTciServer.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzEnvironment::initialise(FuzzEnvironment::Application::Core);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzTciServer server;
    server.allowTx(true);
    const char *text = reinterpret_cast<const char *>(data);
    std::size_t at = 0;
    while (at <= size) {
        const void *cut = size > at ? std::memchr(text + at, 0xFF, size - at) : nullptr;
        const std::size_t end = cut ? static_cast<std::size_t>(static_cast<const char *>(cut) - text) : size;
        server.parseTCICommand(QString::fromUtf8(text + at, static_cast<qsizetype>(end - at)));
        at = end + 1;
    }
    return 0;
}

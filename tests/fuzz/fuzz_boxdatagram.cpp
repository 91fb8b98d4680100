// Datagrams from the box's address, handed to the datagram channel as if its socket had read
// them: decoded, played (Opus decoded), counted, timed, or logged and dropped.
#include "FuzzDatagramChannel.h"
#include "FuzzEnvironment.h"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzEnvironment::initialise(FuzzEnvironment::Application::Core);
    FuzzDatagramChannel::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzDatagramChannel::receive(
            QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    return 0;
}

// The box's time reply: this input is the JSON text of a type 3 datagram from the box, handed
// to the datagram channel like any datagram, so it meets the clock synchronisation itself.
#include "BoxDatagram.h"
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
    BoxDatagram reply;
    reply.type = PayloadType::Ntp;
    reply.timestampMs = 1700000000000;
    reply.payload = QByteArrayView(data, static_cast<qsizetype>(size));
    FuzzDatagramChannel::receive(reply.encode());
    return 0;
}

// The box's time reply: this input is the JSON text of a type 3 datagram from the box, handed
// to the datagram channel like any datagram, so it meets the clock synchronisation itself.
#include "BoxDatagram.h"
#include "Config.h"
#include "FuzzEnvironment.h"
#include "UdpClient.h"

#include <QNetworkDatagram>

#include <portaudiocpp/System.hxx>

#include <cstdint>

namespace {

UdpClient *client = nullptr;
const QHostAddress box(QHostAddress::LocalHost);

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzEnvironment::initialise(FuzzEnvironment::Application::Core);
    // As at the program's start: the audio manager plays into PortAudio's devices (none here).
    portaudio::System::initialize();
    auto *config = new Config();
    config->setAddress(box.toString());
    config->setUdpPort(0);
    client = new UdpClient();
    client->startUdp();
    FuzzEnvironment::ordinaryPriority();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    BoxDatagram reply;
    reply.type = PayloadType::Ntp;
    reply.timestampMs = 1700000000000;
    reply.payload = QByteArrayView(data, static_cast<qsizetype>(size));
    QNetworkDatagram datagram(reply.encode());
    datagram.setSender(box, 6992);
    client->handleDatagram(datagram);
    return 0;
}

// Datagrams from the box's address, handed to the datagram channel as if its socket had read
// them: decoded, played (Opus decoded), counted, timed, or logged and dropped.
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
    QNetworkDatagram datagram(QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    datagram.setSender(box, 6992);
    client->handleDatagram(datagram);
    return 0;
}

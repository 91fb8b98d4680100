#include "FuzzDatagramChannel.h"

#include "Config.h"
#include "FuzzEnvironment.h"
#include "UdpClient.h"

#include <QNetworkDatagram>

#include <portaudiocpp/System.hxx>

namespace {

UdpClient *channel = nullptr;
const QHostAddress box(QHostAddress::LocalHost);

} // namespace

void FuzzDatagramChannel::start()
{
    // As at the program's start: the audio manager plays into PortAudio's devices (none here).
    portaudio::System::initialize();
    auto *config = new Config();
    config->setAddress(box.toString());
    config->setUdpPort(0);
    channel = new UdpClient();
    channel->startUdp();
    FuzzEnvironment::ordinaryPriority();
}

void FuzzDatagramChannel::receive(const QByteArray &datagram)
{
    QNetworkDatagram read(datagram);
    read.setSender(box, 6992);
    channel->handleDatagram(read);
}

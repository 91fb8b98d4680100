// A TCI client's binary frame: this input is one frame, handed to a server whose client has
// keyed the transmitter, while the audio manager takes TCI audio for transmitting, so the
// frame's samples go on to the encoder as they would to the box. After each frame the audio
// is framed, encoded and taken for sending, as the datagram channel's thread does; otherwise
// the capture ring fills and every later frame waits for room that never comes.
#include "AudioManager.h"
#include "FuzzEnvironment.h"
#include "FuzzTciServer.h"

#include <cstdint>

namespace {

FuzzTciServer *server = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzEnvironment::initialise(FuzzEnvironment::Application::Core);
    AudioManager::getInstance()->setAudioCaptureTypeToTCI();
    server = new FuzzTciServer;
    server->allowTx(true);
    server->parseTCICommand(QStringLiteral("trx:0,true;"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    server->handleBinaryMessage(
            QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    AudioManager *audio = AudioManager::getInstance();
    audio->frameCapturedAudio();
    while (!audio->getOpusFrame().empty()) {
    }
    while (!audio->getPCMFrame().empty()) {
    }
    return 0;
}

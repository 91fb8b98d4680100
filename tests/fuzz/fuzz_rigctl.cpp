// A Hamlib program on the rigctld server: the bytes of this input, read in pieces of every size
// as the socket delivers them, cut into lines and answered as the server does, the radio's state
// following what the commands set.
#include "CommandFramer.h"
#include "FuzzEnvironment.h"
#include "FuzzPieces.h"
#include "RigctlProtocol.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzEnvironment::initialise(FuzzEnvironment::Application::None);
    return 0;
}

namespace {

constexpr qsizetype longestLine = 1024;

// The radio follows what the program set, as the box would report it.
void follow(const RigctlProtocol::Outcome &outcome, RigctlProtocol::Radio &radio)
{
    using Action = RigctlProtocol::Action;
    switch (outcome.action) {
    case Action::SetFrequency:
        radio.state.setValue(outcome.field, outcome.value);
        break;
    case Action::SetMode:
        radio.state.modulation = static_cast<RadioInterface::Modulation>(outcome.value);
        break;
    case Action::SetSplit:
        radio.state.split = outcome.value != 0;
        break;
    case Action::PttOn:
    case Action::PttOff:
        radio.state.transmit = outcome.action == Action::PttOn;
        break;
    case Action::SelectVfo:
        if (outcome.value != 0 && outcome.value != 1)
            std::abort();
        radio.vfo = outcome.value;
        break;
    default:
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    CommandFramer framer(longestLine, '\n');
    RigctlProtocol::Radio radio;
    radio.state.vfoA = 14074000;
    radio.state.vfoB = 14076000;
    radio.state.modulation = RadioInterface::USB;
    forEachPiece(data + 1, size - 1, data[0], [&](const std::uint8_t *bytes, std::size_t piece) {
        const CommandFramer::Result framed = framer.feed(
                QByteArray(reinterpret_cast<const char *>(bytes), static_cast<qsizetype>(piece)));
        for (const QByteArray &line : framed.texts) {
            if (line.size() > longestLine)
                std::abort();
            for (const RigctlProtocol::Command &command : RigctlProtocol::commandsOf(line)) {
                const RigctlProtocol::Outcome outcome = RigctlProtocol::handle(command, radio);
                // Every command is answered, and every answer ends its last line.
                if (outcome.reply.isEmpty() || !outcome.reply.endsWith('\n'))
                    std::abort();
                if (outcome.action == RigctlProtocol::Action::SetFrequency && outcome.value <= 0)
                    std::abort();
                follow(outcome, radio);
            }
        }
    });
    return 0;
}

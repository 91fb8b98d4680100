// A CAT program on the TS-2000 port: the bytes of this input, read in pieces of every size as
// the port delivers them, cut into commands and answered as the CAT emulator does, the radio's
// state following what the commands set.
#include "CatTS2000Protocol.h"
#include "CommandFramer.h"
#include "FuzzEnvironment.h"
#include "FuzzPieces.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzEnvironment::initialise(FuzzEnvironment::Application::None);
    return 0;
}

namespace {

// The radio follows what the program set, as the box would report it.
void follow(const CatTS2000Protocol::Outcome &outcome, CatTS2000Protocol::Radio &radio)
{
    using Action = CatTS2000Protocol::Action;
    switch (outcome.action) {
    case Action::SetFrequency:
        radio.state.setValue(outcome.field, outcome.value);
        break;
    case Action::SetMode:
        radio.state.modulation = static_cast<RadioInterface::Modulation>(outcome.value);
        radio.mode = CatTS2000Protocol::modeCode(radio.state.modulation, radio.mode);
        break;
    case Action::TxOn:
    case Action::TxOff:
        radio.state.transmit = outcome.action == Action::TxOn;
        break;
    case Action::SelectReceiveVfo:
        radio.swapped = outcome.value == 1;
        radio.state.split = false;
        break;
    case Action::SelectTransmitVfo:
        radio.state.split = outcome.value != CatTS2000Protocol::receiveVfo(radio);
        break;
    case Action::SetAutoInformation:
        radio.autoInformation = outcome.value;
        break;
    case Action::SetDataMode:
        radio.dataMode = outcome.value;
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
    CommandFramer framer;
    CatTS2000Protocol::Radio radio;
    radio.state.vfoA = 14074000;
    radio.state.vfoB = 14076000;
    radio.state.modulation = RadioInterface::USB;
    radio.mode = CatTS2000Protocol::modeCode(RadioInterface::USB, 0);
    forEachPiece(data + 1, size - 1, data[0], [&](const std::uint8_t *bytes, std::size_t piece) {
        const CommandFramer::Result framed = framer.feed(
                QByteArray(reinterpret_cast<const char *>(bytes), static_cast<qsizetype>(piece)));
        for (const QByteArray &text : framed.texts) {
            // A text never outgrows the framer's bound.
            if (text.size() > CommandFramer::defaultLongestText)
                std::abort();
            const CatTS2000Protocol::Outcome outcome = CatTS2000Protocol::handle(text, radio);
            // Every command is answered or taken silently; an answer is one word ended by ";".
            if (!outcome.reply.isEmpty() && !outcome.reply.endsWith(';'))
                std::abort();
            follow(outcome, radio);
            (void)CatTS2000Protocol::wordOf(outcome.reply);
        }
    });
    if (CatTS2000Protocol::statusReply(radio).size() != 38)
        std::abort();
    (void)CatTS2000Protocol::frequencyReport(CatTS2000Protocol::transmitVfo(radio), radio.state.vfoA);
    (void)CatTS2000Protocol::modeReport(radio.mode);
    return 0;
}

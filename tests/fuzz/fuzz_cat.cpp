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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    CommandFramer framer;
    CatTS2000Protocol::Radio radio;
    radio.vfoA = 14074000;
    radio.mode = CatTS2000Protocol::modeCode(RadioInterface::USB, 0);
    forEachPiece(data + 1, size - 1, data[0], [&](const std::uint8_t *bytes, std::size_t piece) {
        const CommandFramer::Result framed = framer.feed(
                QByteArray(reinterpret_cast<const char *>(bytes), static_cast<qsizetype>(piece)));
        for (const QByteArray &text : framed.texts) {
            // A text never outgrows the framer's bound.
            if (text.size() > CommandFramer::defaultLongestText)
                std::abort();
            const CatTS2000Protocol::Outcome outcome = CatTS2000Protocol::handle(text, radio);
            if (outcome.action == CatTS2000Protocol::Action::SetFrequency)
                radio.vfoA = outcome.frequency;
            else if (outcome.action == CatTS2000Protocol::Action::TxOn)
                radio.transmit = 1;
            else if (outcome.action == CatTS2000Protocol::Action::TxOff)
                radio.transmit = 0;
            (void)CatTS2000Protocol::wordOf(outcome.reply);
        }
    });
    (void)CatTS2000Protocol::statusReply(radio);
    (void)CatTS2000Protocol::frequencyReport(radio.vfoA);
    return 0;
}

#pragma once

#include "RadioInterface.h"

#include <QByteArray>

// The Kenwood TS-2000 command set as the CAT emulator speaks it: what a text from the CAT
// program asks for and what the radio answers, from a copy of the radio's state. No port here.
class CatTS2000Protocol
{
public:
    // What the emulator knows of the radio.
    struct Radio
    {
        int vfoA = 0;
        // Kenwood mode code (modeCode()).
        int mode = 0;
        int transmit = 0;
        int power = 0;
    };

    enum class Action {
        None,
        // frequency holds the requested VFO A frequency.
        SetFrequency,
        TxOn,
        TxOff,
        // A mode set: not applied, only logged.
        ModeIgnored,
        // "FA" followed by something that is no frequency.
        BadFrequency,
        Unknown,
    };

    struct Outcome
    {
        Action action = Action::None;
        int frequency = 0;
        // Written to the CAT program at once; empty when the command has no reply.
        QByteArray reply;
    };

    // One command text, without its ";".
    static Outcome handle(const QByteArray &text, const Radio &radio);

    // The Kenwood mode code of a modulation; current when the modulation has none.
    static int modeCode(RadioInterface::Modulation mode, int current);

    // Unsolicited reports of changes on the radio's side.
    static QByteArray frequencyReport(int vfoA);
    static QByteArray modeReport(int modeCode);

    // The 38-character answer to "IF".
    static QByteArray statusReply(const Radio &radio);

    // The two-letter word a reply or report begins with.
    static QByteArray wordOf(const QByteArray &message) { return message.left(2); }
};

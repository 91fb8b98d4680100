#pragma once

#include "RadioInterface.h"
#include "RadioState.h"

#include <QByteArray>

// The Kenwood TS-2000 command set as the CAT emulator speaks it: what a text from the CAT
// program asks for and what the radio answers, from a copy of the radio's state. No port here.
//
// The box receives on its VFO A and, with split on, transmits on its VFO B. A program that
// selects VFO B for receiving ("FR1") has the box swap its VFOs, so the program's VFO B is then
// the box's VFO A: `swapped` says so, and every frequency is read and set through it.
class CatTS2000Protocol
{
public:
    // What the emulator knows of the radio and of the program's own choices.
    struct Radio
    {
        RadioState state;
        // Kenwood mode code (modeCode()).
        int mode = 0;
        // The program's receive VFO is VFO B, held in the box's VFO A.
        bool swapped = false;
        // Auto information level set by "AI": 0 is off, no reports unasked.
        int autoInformation = 0;
        // The data mode flag of "DA".
        int dataMode = 0;
    };

    enum class Action {
        None,
        // field and value: a frequency for the box's VFO A or B.
        SetFrequency,
        // value: a RadioInterface::Modulation.
        SetMode,
        TxOn,
        TxOff,
        // value: 0 for VFO A, 1 for VFO B, as the program counts them.
        SelectReceiveVfo,
        SelectTransmitVfo,
        // value: the level.
        SetAutoInformation,
        SetDataMode,
        // A frequency that is no number: not applied, logged.
        BadFrequency,
        // A word the emulator knows with a value it cannot apply: refused with "?;".
        Refused,
        // A word the emulator does not know: answered "?;" as the radio does.
        Unknown,
    };

    struct Outcome
    {
        Action action = Action::None;
        int value = 0;
        RadioState::Field field = RadioState::Field::VfoA;
        // Written to the CAT program at once; empty when the command has no reply.
        QByteArray reply;
    };

    // One command text, without its ";".
    static Outcome handle(const QByteArray &text, const Radio &radio);

    // The Kenwood mode code of a modulation; current when the modulation has none.
    static int modeCode(RadioInterface::Modulation mode, int current);
    // The modulation of a Kenwood mode code; UNKN for codes the box cannot set.
    static RadioInterface::Modulation modulationOf(int modeCode);

    // The box's VFO that holds the program's VFO A (0) or B (1).
    static RadioState::Field boxVfo(int programVfo, bool swapped);

    // The program's receive and transmit VFOs, 0 for A and 1 for B.
    static int receiveVfo(const Radio &radio) { return radio.swapped ? 1 : 0; }

    static int transmitVfo(const Radio &radio);

    // Unsolicited reports of changes on the radio's side, sent while auto information is on.
    static QByteArray frequencyReport(int programVfo, int frequency);
    static QByteArray modeReport(int modeCode);

    // The 38-character answer to "IF".
    static QByteArray statusReply(const Radio &radio);

    // The two-letter word a reply or report begins with.
    static QByteArray wordOf(const QByteArray &message) { return message.left(2); }
};

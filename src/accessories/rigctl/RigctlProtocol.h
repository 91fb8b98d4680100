#pragma once

#include "RadioInterface.h"
#include "RadioState.h"

#include <QByteArray>
#include <QList>

#include <optional>

// The command set of Hamlib's rigctld as its network clients (`rigctl -m 2`, the "NET rigctl"
// backend in WSJT-X, loggers) speak it: what a command line asks for and what the radio answers,
// from a copy of the radio's state. No socket here.
//
// A line holds one or more commands, each in its short form ("F 14074000") or its long form
// ("\set_freq 14074000"), with its arguments after it. A command prefixed with "+" (or ";", "|",
// ",") is answered in the extended form: its long name and arguments, each value labelled, then
// "RPRT 0", separated by a newline (or by that character). Commands the radio cannot do are
// answered "RPRT -11" (not available), bad arguments "RPRT -1" (invalid parameter).
//
// The box receives on its VFO A and, with split on, transmits on its VFO B. The VFO a client
// chose with "V" is its own: "f" and "F" read and set that VFO, and no other client sees the
// choice.
class RigctlProtocol
{
public:
    // Hamlib's status codes.
    enum Status { Ok = 0, InvalidParameter = -1, NotAvailable = -11 };

    struct Radio
    {
        RadioState state;
        // The client's current VFO: 0 for VFO A, 1 for VFO B.
        int vfo = 0;
    };

    enum class Action {
        None,
        // field and value: a frequency for the box's VFO A or B.
        SetFrequency,
        // value: a RadioInterface::Modulation.
        SetMode,
        // value: 1 for split on, 0 for off.
        SetSplit,
        PttOn,
        PttOff,
        // value: the client's new current VFO.
        SelectVfo,
        // The client ends its session; the connection closes after the reply.
        Quit,
        // A command this server does not know: answered "not available", logged.
        Unknown,
    };

    struct Command
    {
        // The long name ("get_freq"); the text as written for a command not known.
        QByteArray name;
        QList<QByteArray> args;
        // The separator of the extended answer; 0 for the plain answer.
        char extended = 0;
        bool known = false;
    };

    struct Outcome
    {
        Action action = Action::None;
        int value = 0;
        RadioState::Field field = RadioState::Field::VfoA;
        // Written to the client at once.
        QByteArray reply;
    };

    // The commands of one line, without its line end. A command missing arguments at the end
    // of the line takes what there is; the check of its arguments refuses it.
    static QList<Command> commandsOf(const QByteArray &line);

    static Outcome handle(const Command &command, const Radio &radio);

    // Hamlib's names of the modes: "USB", "PKTUSB"...; nullopt for a name the box cannot set.
    static std::optional<RadioInterface::Modulation> modulationOf(const QByteArray &name);
    static QByteArray modeName(RadioInterface::Modulation modulation);
    // The passband answered for a mode: its normal width, as the box has no filter setting.
    static int normalPassband(RadioInterface::Modulation modulation);

    // The answer to "\dump_state": what the radio can do, as Hamlib 4.5 reads it at open.
    static QByteArray dumpState();
};

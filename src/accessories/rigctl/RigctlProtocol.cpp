/*
 * Parses rigctld command lines and answers each command from a copy of the radio's state, without
 * touching the radio itself. commandsOf cuts a line into Commands using the syntax table, which
 * fixes how many of the following tokens each command takes. handle turns one Command and a Radio
 * snapshot into an Outcome. The Outcome holds the reply text and, for a set, an Action and its
 * value for the caller to carry out. Answer builds the reply in the plain or the extended form
 * chosen by the command's prefix.
 */
#include "RigctlProtocol.h"

#include <QByteArrayList>

#include <array>
#include <climits>
#include <cmath>

namespace {

using Action = RigctlProtocol::Action;
using Command = RigctlProtocol::Command;
using Outcome = RigctlProtocol::Outcome;
using Radio = RigctlProtocol::Radio;

// One row of the command table: a short name, a long name and the count of tokens that follow it
// as arguments.
struct Syntax
{
    char shortName; // 0 for commands that have only a long name
    const char *longName;
    // The arguments it takes; restOfLine for a text that runs to the end of the line.
    int args;
};

// Marks send_morse, whose text may hold spaces, so that it takes every token left on the line.
constexpr int restOfLine = -1;

// Hamlib's commands with the number of arguments each takes, so that a line holding several
// of them is cut right; only some are served, the others are answered "not available".
constexpr std::array syntaxes{
        Syntax{'f', "get_freq", 0},
        Syntax{'F', "set_freq", 1},
        Syntax{'m', "get_mode", 0},
        Syntax{'M', "set_mode", 2},
        Syntax{'v', "get_vfo", 0},
        Syntax{'V', "set_vfo", 1},
        Syntax{'s', "get_split_vfo", 0},
        Syntax{'S', "set_split_vfo", 2},
        Syntax{'i', "get_split_freq", 0},
        Syntax{'I', "set_split_freq", 1},
        Syntax{'x', "get_split_mode", 0},
        Syntax{'X', "set_split_mode", 2},
        Syntax{'t', "get_ptt", 0},
        Syntax{'T', "set_ptt", 1},
        Syntax{'q', "quit", 0},
        Syntax{'Q', "quit", 0},
        Syntax{0, "chk_vfo", 0},
        Syntax{0, "dump_state", 0},
        Syntax{0, "get_powerstat", 0},
        Syntax{0, "set_powerstat", 1},
        Syntax{0, "get_lock_mode", 0},
        Syntax{0, "set_lock_mode", 1},
        Syntax{'l', "get_level", 1},
        Syntax{'L', "set_level", 2},
        Syntax{'u', "get_func", 1},
        Syntax{'U', "set_func", 2},
        Syntax{'p', "get_parm", 1},
        Syntax{'P', "set_parm", 2},
        Syntax{'j', "get_rit", 0},
        Syntax{'J', "set_rit", 1},
        Syntax{'z', "get_xit", 0},
        Syntax{'Z', "set_xit", 1},
        Syntax{'r', "get_rptr_shift", 0},
        Syntax{'R', "set_rptr_shift", 1},
        Syntax{'o', "get_rptr_offs", 0},
        Syntax{'O', "set_rptr_offs", 1},
        Syntax{'c', "get_ctcss_tone", 0},
        Syntax{'C', "set_ctcss_tone", 1},
        Syntax{'d', "get_dcs_code", 0},
        Syntax{'D', "set_dcs_code", 1},
        Syntax{'n', "get_ts", 0},
        Syntax{'N', "set_ts", 1},
        Syntax{'y', "get_ant", 1},
        Syntax{'Y', "set_ant", 2},
        Syntax{'e', "get_mem", 0},
        Syntax{'E', "set_mem", 1},
        Syntax{'G', "vfo_op", 1},
        Syntax{'g', "scan", 2},
        Syntax{'a', "get_trn", 0},
        Syntax{'A', "set_trn", 1},
        Syntax{'_', "get_info", 0},
        Syntax{'1', "dump_caps", 0},
        Syntax{'2', "power2mW", 3},
        Syntax{'4', "mW2power", 3},
        Syntax{'b', "send_morse", restOfLine},
        Syntax{0, "stop_morse", 0},
        Syntax{0, "get_dcd", 0},
        Syntax{0, "get_vfo_info", 1},
        Syntax{0, "get_rig_info", 0},
        Syntax{0, "dump_conf", 0},
};

// Linear search in which the first row with that letter wins; 'q' and 'Q' both give quit.
const Syntax *syntaxOfShort(char name)
{
    for (const Syntax &syntax : syntaxes) {
        if (syntax.shortName == name)
            return &syntax;
    }
    return nullptr;
}

// Compares the name after the backslash with each long name in table order.
const Syntax *syntaxOfLong(QByteArrayView name)
{
    for (const Syntax &syntax : syntaxes) {
        if (name == syntax.longName)
            return &syntax;
    }
    return nullptr;
}

// The four prefixes that ask for the extended answer.
bool isExtendedPrefix(char c)
{
    return c == '+' || c == ';' || c == '|' || c == ',';
}

// The answer to a command, plain or extended: values each on a line of its own (or after a
// label), then the status where Hamlib gives one.
class Answer
{
public:
    // The extended form opens with an echo of the command. For example, ';F 14074000' gives
    // 'set_freq: 14074000;'. The plain form starts empty.
    explicit Answer(const Command &command)
        : m_separator(command.extended)
    {
        if (!extended())
            return;
        m_text = command.name + ':';
        if (!command.args.isEmpty())
            m_text += ' ' + command.args.join(' ');
        m_text += m_separator;
    }

    bool extended() const { return m_separator != 0; }

    // Extended form: 'Frequency: 14074000' plus the separator. Plain form: '14074000' and a
    // newline, with the label dropped.
    Answer &value(const char *label, const QByteArray &value)
    {
        if (extended())
            m_text += QByteArray(label) + ": " + value + m_separator;
        else
            m_text += value + '\n';
        return *this;
    }

    Answer &value(const char *label, long long number) { return value(label, QByteArray::number(number)); }

    // Gets end with their values alone in the plain form; sets and failures with a status.
    QByteArray values() const { return extended() ? status(RigctlProtocol::Ok) : m_text; }

    // Appends a Hamlib status line in both forms, for example 'RPRT -1' and a newline for a bad
    // argument.
    QByteArray status(int code) const { return m_text + "RPRT " + QByteArray::number(code) + '\n'; }

    // Lines of their own, as they stand, in either form.
    Answer &lines(const QByteArray &text)
    {
        m_text += text;
        return *this;
    }

private:
    char m_separator;
    QByteArray m_text;
};

// An Outcome with Action::None, so only the reply is written.
Outcome reply(QByteArray text)
{
    Outcome outcome;
    outcome.reply = std::move(text);
    return outcome;
}

// Field defaults to VFO A; the server reads it only for SetFrequency.
Outcome act(Action action, QByteArray text, int value = 0, RadioState::Field field = RadioState::Field::VfoA)
{
    Outcome outcome;
    outcome.action = action;
    outcome.value = value;
    outcome.field = field;
    outcome.reply = std::move(text);
    return outcome;
}

std::optional<int> frequencyOf(const QByteArray &text)
{
    bool ok = false;
    const double hz = text.toDouble(&ok);
    if (!ok || !std::isfinite(hz) || hz < 1 || hz > INT_MAX)
        return std::nullopt;
    return static_cast<int>(std::lround(hz));
}

// Whole numbers only: '1.0' or an empty text gives nullopt.
std::optional<long long> integerOf(const QByteArray &text)
{
    bool ok = false;
    const long long value = text.toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// 0 for VFO A, 1 for VFO B; the names Hamlib gives them, the current VFO for "currVFO".
std::optional<int> vfoOf(const QByteArray &name, const Radio &radio)
{
    if (name == "VFOA" || name == "Main" || name == "MainA" || name == "A")
        return 0;
    if (name == "VFOB" || name == "Sub" || name == "SubA" || name == "B")
        return 1;
    // Resolves to this client's own VFO from the snapshot.
    if (name == "currVFO" || name == "VFO" || name == "curr")
        return radio.vfo;
    if (name == "RX")
        return 0;
    // TX is VFO B while split is on and VFO A otherwise; RX above is always VFO A.
    if (name == "TX")
        return radio.state.split ? 1 : 0;
    return std::nullopt;
}

QByteArray vfoName(int vfo)
{
    return vfo == 0 ? "VFOA" : "VFOB";
}

RadioState::Field vfoField(int vfo)
{
    return vfo == 0 ? RadioState::Field::VfoA : RadioState::Field::VfoB;
}

// Serves both set_freq and set_split_freq, with the caller choosing the field. The Ok status is
// answered before the box has done anything.
Outcome setFrequency(const Answer &answer, const QByteArray &arg, RadioState::Field field)
{
    const std::optional<int> hz = frequencyOf(arg);
    if (!hz)
        return reply(answer.status(RigctlProtocol::InvalidParameter));
    return act(Action::SetFrequency, answer.status(RigctlProtocol::Ok), *hz, field);
}

// For example, 'M USB 2400' gives SetMode with USB's value. 'M USB wide' and 'M RTTY 500' both
// answer 'RPRT -1'.
Outcome setMode(const Answer &answer, const Command &command)
{
    const std::optional<RadioInterface::Modulation> mode
            = RigctlProtocol::modulationOf(command.args.value(0));
    // The passband is taken but not applied: the box has no filter setting.
    if (!mode || !integerOf(command.args.value(1)))
        return reply(answer.status(RigctlProtocol::InvalidParameter));
    return act(Action::SetMode, answer.status(RigctlProtocol::Ok), *mode);
}

// Serves get_mode and get_split_mode with the box's single mode; the two differ only in their
// labels. The passband is the mode's normal width, for example 500 for CW.
Outcome getMode(Answer answer, const Radio &radio, const char *modeLabel, const char *passbandLabel)
{
    const RadioInterface::Modulation mode = radio.state.modulation;
    return reply(answer.value(modeLabel, RigctlProtocol::modeName(mode))
                         .value(passbandLabel, RigctlProtocol::normalPassband(mode))
                         .values());
}

// For example, 'V VFOB' gives SelectVfo 1, which changes only this client's VFO and nothing on the
// box.
Outcome setVfo(const Answer &answer, const Command &command, const Radio &radio)
{
    const std::optional<int> vfo = vfoOf(command.args.value(0), radio);
    if (!vfo)
        return reply(answer.status(RigctlProtocol::InvalidParameter));
    return act(Action::SelectVfo, answer.status(RigctlProtocol::Ok), *vfo);
}

// The TX VFO must be a name vfoOf knows, but it is not passed on. For example, 'S 1 VFOB' gives
// SetSplit 1, while 'S 2 VFOB' or 'S 1 VFOC' is refused.
Outcome setSplit(const Answer &answer, const Command &command, const Radio &radio)
{
    const std::optional<long long> split = integerOf(command.args.value(0));
    const std::optional<int> txVfo = vfoOf(command.args.value(1), radio);
    if (!split || (*split != 0 && *split != 1) || !txVfo)
        return reply(answer.status(RigctlProtocol::InvalidParameter));
    return act(Action::SetSplit, answer.status(RigctlProtocol::Ok), int(*split));
}

Outcome setPtt(const Answer &answer, const Command &command)
{
    // 1 is on, 2 on with the microphone, 3 on with data: all key the transmitter.
    const std::optional<long long> ptt = integerOf(command.args.value(0));
    // Negative values and values above 3 are refused; only 0 unkeys.
    if (!ptt || *ptt < 0 || *ptt > 3)
        return reply(answer.status(RigctlProtocol::InvalidParameter));
    return act(*ptt == 0 ? Action::PttOff : Action::PttOn, answer.status(RigctlProtocol::Ok));
}

// In the plain form the answer is the capability lines alone; in the extended form 'RPRT 0'
// follows them.
Outcome dumpStateAnswer(Answer answer)
{
    return reply(answer.lines(RigctlProtocol::dumpState()).values());
}

// False when the line ended before all the command's arguments came, for example 'F' alone at the
// end of a line, or when an argument is empty.
bool hasArgs(const Command &command, int count)
{
    if (command.args.size() < count)
        return false;
    for (int i = 0; i < count; ++i) {
        if (command.args.at(i).isEmpty())
            return false;
    }
    return true;
}

} // namespace

// simplified() trims the line and collapses runs of whitespace, so each token is one word. For
// example, '+f F 14074000' gives an extended get_freq with newline separators, then set_freq with
// the argument '14074000'.
QList<Command> RigctlProtocol::commandsOf(const QByteArray &line)
{
    const QByteArrayList tokens = line.simplified().split(' ');
    QList<Command> commands;
    for (qsizetype i = 0; i < tokens.size();) {
        QByteArray word = tokens.at(i++);
        // An empty line splits into one empty token, which yields no command.
        if (word.isEmpty())
            continue;
        Command command;
        if (isExtendedPrefix(word.front())) {
            // '+' separates with a newline; ';', '|' and ',' each separate with themselves.
            command.extended = word.front() == '+' ? '\n' : word.front();
            word.remove(0, 1);
            // "+ f": the prefix stands alone before its command.
            if (word.isEmpty()) {
                // A lone prefix at the end of the line is dropped and yields no command.
                if (i == tokens.size())
                    break;
                word = tokens.at(i++);
            }
        }
        const Syntax *syntax = nullptr;
        // A backslash selects the long form. Any other word must be a single letter to be a short
        // name, so 'fq' is unknown.
        if (word.startsWith('\\'))
            syntax = syntaxOfLong(QByteArrayView(word).sliced(1));
        else if (word.size() == 1)
            syntax = syntaxOfShort(word.front());
        if (!syntax) {
            // Its arguments cannot be told from the next command: the rest of the line goes.
            command.name = word;
            // An unknown command keeps its text as its name, with no arguments and known left
            // false.
            commands.append(command);
            break;
        }
        // Always the long name, so handle compares only long names whichever form was sent.
        command.name = syntax->longName;
        command.known = true;
        // For example, 'b CQ TEST' gives the single argument 'CQ TEST'. i then stands at the end,
        // so the loop below adds nothing.
        if (syntax->args == restOfLine) {
            command.args.append(tokens.mid(i).join(' '));
            i = tokens.size();
        }
        // Stops at the end of the line, which can leave fewer arguments than the syntax asks;
        // handle refuses such a command through hasArgs.
        for (int n = 0; n < syntax->args && i < tokens.size(); ++n)
            command.args.append(tokens.at(i++));
        commands.append(command);
    }
    return commands;
}

// Works in a fixed order: unknown commands first, then the getters, answered straight from the
// snapshot. Last come the served setters, after their arguments are counted and checked. Nothing
// here changes the radio; the Outcome says what to do.
Outcome RigctlProtocol::handle(const Command &command, const Radio &radio)
{
    Answer answer(command);
    // Answered with the same 'not available' status as a known command that is not served, but
    // carries Action::Unknown so that the server logs it.
    if (!command.known)
        return act(Action::Unknown, answer.status(NotAvailable));
    const QByteArray &name = command.name;
    const RadioState &state = radio.state;
    // 'RPRT 0' is answered first; the server closes the connection after writing it.
    if (name == "quit")
        return act(Action::Quit, answer.status(Ok));
    if (name == "chk_vfo")
        return reply(answer.extended() ? QByteArray("ChkVFO: 0\n") : QByteArray("0\n"));
    if (name == "dump_state")
        return dumpStateAnswer(answer);
    // Reads the VFO this client selected, whichever one the box receives on.
    if (name == "get_freq")
        return reply(answer.value("Frequency", state.value(vfoField(radio.vfo))).values());
    if (name == "get_mode")
        return getMode(answer, radio, "Mode", "Passband");
    if (name == "get_split_mode")
        return getMode(answer, radio, "TX Mode", "TX Passband");
    if (name == "get_vfo")
        return reply(answer.value("VFO", vfoName(radio.vfo)).values());
    // The TX VFO is VFO B exactly when split is on, which matches vfoOf's 'TX'.
    if (name == "get_split_vfo")
        return reply(answer.value("Split", state.split ? 1 : 0)
                             .value("TX VFO", vfoName(state.split ? 1 : 0))
                             .values());
    // Always reads VFO B, whether split is on or not.
    if (name == "get_split_freq")
        return reply(answer.value("TX Frequency", state.vfoB).values());
    if (name == "get_ptt")
        return reply(answer.value("PTT", state.transmit ? 1 : 0).values());
    if (name == "get_powerstat")
        return reply(answer.value("Power Status", state.powered ? 1 : 0).values());
    // Always unlocked. Unlike the other getters, it ends with a status line in the plain form too.
    if (name == "get_lock_mode")
        return reply(answer.value("Locked", 0).status(Ok));
    const bool twoArgs = name == "set_mode" || name == "set_split_mode" || name == "set_split_vfo";
    const bool served = twoArgs || name == "set_freq" || name == "set_split_freq" || name == "set_vfo"
                        || name == "set_ptt";
    // A known command that is not served, for example 'l AF', answers 'RPRT -11'.
    if (!served)
        return reply(answer.status(NotAvailable));
    // For example, 'M USB' with no passband answers 'RPRT -1' before setMode runs.
    if (!hasArgs(command, twoArgs ? 2 : 1))
        return reply(answer.status(InvalidParameter));
    if (name == "set_freq")
        return setFrequency(answer, command.args.value(0), vfoField(radio.vfo));
    if (name == "set_split_freq")
        return setFrequency(answer, command.args.value(0), RadioState::Field::VfoB);
    // The box has one mode for both VFOs.
    if (name == "set_mode" || name == "set_split_mode")
        return setMode(answer, command);
    if (name == "set_vfo")
        return setVfo(answer, command, radio);
    if (name == "set_split_vfo")
        return setSplit(answer, command, radio);
    // Only set_ptt is left among the served names.
    return setPtt(answer, command);
}

// Packet and reverse variants fold into their base mode, so 'PKTUSB' sets USB and get_mode then
// answers 'USB'.
std::optional<RadioInterface::Modulation> RigctlProtocol::modulationOf(const QByteArray &name)
{
    if (name == "USB" || name == "PKTUSB")
        return RadioInterface::USB;
    if (name == "LSB" || name == "PKTLSB")
        return RadioInterface::LSB;
    if (name == "CW" || name == "CWR")
        return RadioInterface::CW;
    if (name == "AM")
        return RadioInterface::AM;
    if (name == "FM" || name == "PKTFM")
        return RadioInterface::FM;
    if (name == "FMN")
        return RadioInterface::NFM;
    return std::nullopt;
}

// Gives the base names of modulationOf; a modulation outside those six gives 'None'.
QByteArray RigctlProtocol::modeName(RadioInterface::Modulation modulation)
{
    switch (modulation) {
    case RadioInterface::AM:
        return "AM";
    case RadioInterface::LSB:
        return "LSB";
    case RadioInterface::USB:
        return "USB";
    case RadioInterface::CW:
        return "CW";
    case RadioInterface::FM:
        return "FM";
    case RadioInterface::NFM:
        return "FMN";
    default:
        return "None";
    }
}

// Widths in Hz; 0 for a modulation without a case.
int RigctlProtocol::normalPassband(RadioInterface::Modulation modulation)
{
    switch (modulation) {
    case RadioInterface::AM:
        return 6000;
    case RadioInterface::LSB:
    case RadioInterface::USB:
        return 2400;
    case RadioInterface::CW:
        return 500;
    case RadioInterface::FM:
        return 15000;
    case RadioInterface::NFM:
        return 12500;
    default:
        return 0;
    }
}

// A fixed text, the same whatever the radio's state, ending with 'done'.
QByteArray RigctlProtocol::dumpState()
{
    // Hamlib's bits: modes AM 0x1, CW 0x2, USB 0x4, LSB 0x8, FM 0x20, PKTLSB 0x400, PKTUSB 0x800;
    // VFO A 0x1, VFO B 0x2; PTT by the rig's command is type 1.
    return "1\n" // protocol version
           "2\n" // rig model: NET rigctl
           "0\n" // ITU region
           "100000.000000 60000000.000000 0xc2f -1 -1 0x3 0x1\n"
           "0 0 0 0 0 0 0\n"
           "1800000.000000 54000000.000000 0xc2f 5000 100000 0x3 0x1\n"
           "0 0 0 0 0 0 0\n"
           "0xc2f 1\n"
           "0 0\n"
           "0xc0c 2400\n"
           "0x2 500\n"
           "0x1 6000\n"
           "0x20 15000\n"
           "0 0\n"
           "0\n"                            // max RIT
           "0\n"                            // max XIT
           "0\n"                            // max IF shift
           "0\n"                            // announces
           "\n"                             // preamplifiers
           "\n"                             // attenuators
           "0x0\n0x0\n0x0\n0x0\n0x0\n0x0\n" // functions, levels, parameters: none
           "vfo_ops=0x0\n"
           "ptt_type=0x1\n"
           "targetable_vfo=0x0\n"
           "has_set_vfo=1\n"
           "has_get_vfo=1\n"
           "has_set_freq=1\n"
           "has_get_freq=1\n"
           "done\n";
}

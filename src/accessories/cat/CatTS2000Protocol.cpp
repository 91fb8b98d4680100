#include "CatTS2000Protocol.h"

#include <limits>

namespace {

const QByteArray ID = "ID";
const QByteArray FA = "FA";
const QByteArray FB = "FB";
const QByteArray FR = "FR";
const QByteArray FT = "FT";
const QByteArray IF = "IF";
const QByteArray FV = "FV";
const QByteArray DA = "DA";
const QByteArray RX = "RX";
const QByteArray TX = "TX";
const QByteArray AI = "AI";
const QByteArray PS = "PS";
const QByteArray MD = "MD";
const QByteArray SA = "SA";
const QByteArray TY = "TY";

// What a TS-2000 answers to a command it does not know or cannot carry out.
const QByteArray refusal = "?;";

// Eleven digits with leading zeros, as the radio writes its frequencies.
QByteArray elevenDigits(int frequency)
{
    return QByteArray::number(qMax(frequency, 0)).rightJustified(11, '0');
}

QByteArray oneDigit(int value)
{
    return QByteArray::number(value).left(1);
}

CatTS2000Protocol::Outcome reply(const QByteArray &text)
{
    return {CatTS2000Protocol::Action::None, 0, RadioState::Field::VfoA, text};
}

CatTS2000Protocol::Outcome action(CatTS2000Protocol::Action what, int value = 0, QByteArray answer = {})
{
    return {what, value, RadioState::Field::VfoA, std::move(answer)};
}

// The single digit after the word, or -1.
int digitAfterWord(const QByteArray &text)
{
    if (text.size() != 3 || text.at(2) < '0' || text.at(2) > '9')
        return -1;
    return text.at(2) - '0';
}

// The frequency of "FA<digits>" or "FB<digits>"; a CAT program writes eleven digits, any count
// is taken.
CatTS2000Protocol::Outcome setFrequency(const QByteArray &digits, RadioState::Field field)
{
    bool allDigits = !digits.isEmpty();
    for (char c : digits)
        allDigits = allDigits && c >= '0' && c <= '9';
    bool fits = false;
    const qlonglong value = allDigits ? digits.toLongLong(&fits) : 0;
    if (!fits || value > std::numeric_limits<int>::max())
        return action(CatTS2000Protocol::Action::BadFrequency);
    return {CatTS2000Protocol::Action::SetFrequency, static_cast<int>(value), field, {}};
}

CatTS2000Protocol::Outcome frequencyCommand(const QByteArray &text, int programVfo,
                                            const CatTS2000Protocol::Radio &radio)
{
    const RadioState::Field field = CatTS2000Protocol::boxVfo(programVfo, radio.swapped);
    if (text.size() == 2)
        return reply(CatTS2000Protocol::frequencyReport(programVfo, radio.state.value(field)));
    return setFrequency(text.mid(2), field);
}

// "FR"/"FT": read the VFO, or select VFO A (0) or B (1); memory (2) and call channel (3) the
// box has not.
CatTS2000Protocol::Outcome vfoCommand(const QByteArray &text, int current, CatTS2000Protocol::Action select)
{
    if (text.size() == 2)
        return reply(text.left(2) + oneDigit(current) + ';');
    const int vfo = digitAfterWord(text);
    if (vfo != 0 && vfo != 1)
        return action(CatTS2000Protocol::Action::Refused, 0, refusal);
    return action(select, vfo);
}

CatTS2000Protocol::Outcome modeCommand(const QByteArray &text, const CatTS2000Protocol::Radio &radio)
{
    if (text.size() == 2)
        return reply(CatTS2000Protocol::modeReport(radio.mode));
    const RadioInterface::Modulation modulation = CatTS2000Protocol::modulationOf(digitAfterWord(text));
    if (modulation == RadioInterface::UNKN)
        return action(CatTS2000Protocol::Action::Refused, 0, refusal);
    return action(CatTS2000Protocol::Action::SetMode, modulation);
}

// A read ("XX") answers the value; a set ("XXn") is taken without a reply.
CatTS2000Protocol::Outcome levelCommand(const QByteArray &text, int current, CatTS2000Protocol::Action set)
{
    if (text.size() == 2)
        return reply(text.left(2) + oneDigit(current) + ';');
    const int level = digitAfterWord(text);
    if (level < 0)
        return action(CatTS2000Protocol::Action::Refused, 0, refusal);
    return action(set, level);
}

} // namespace

CatTS2000Protocol::Outcome CatTS2000Protocol::handle(const QByteArray &text, const Radio &radio)
{
    const bool bare = text.size() == 2;
    if (text.startsWith(ID))
        return bare ? reply("ID019;") : Outcome{};
    if (text.startsWith(FA))
        return frequencyCommand(text, 0, radio);
    if (text.startsWith(FB))
        return frequencyCommand(text, 1, radio);
    if (text.startsWith(FR))
        return vfoCommand(text, receiveVfo(radio), Action::SelectReceiveVfo);
    if (text.startsWith(FT))
        return vfoCommand(text, transmitVfo(radio), Action::SelectTransmitVfo);
    if (text.startsWith(IF))
        return reply(statusReply(radio));
    if (text.startsWith(FV))
        return reply("FV1.20;");
    if (text.startsWith(DA))
        return levelCommand(text, radio.dataMode, Action::SetDataMode);
    if (text.startsWith(RX))
        return action(Action::TxOff);
    if (text.startsWith(TX))
        return action(Action::TxOn);
    if (text.startsWith(AI))
        return levelCommand(text, radio.autoInformation, Action::SetAutoInformation);
    if (text.startsWith(PS))
        // Switching the remote radio on or off is left to the operator.
        return bare ? reply(PS + oneDigit(radio.state.powered) + ';') : Outcome{};
    if (text.startsWith(MD))
        return modeCommand(text, radio);
    if (text.startsWith(SA))
        // Satellite mode off, and no satellite memory: a name of eight blanks.
        return bare ? reply(SA + "000000" + QByteArray(8, ' ') + ';') : action(Action::Refused, 0, refusal);
    if (text.startsWith(TY))
        // The overseas (K-type) firmware.
        return bare ? reply("TYK00;") : action(Action::Refused, 0, refusal);
    return action(Action::Unknown, 0, refusal);
}

int CatTS2000Protocol::modeCode(RadioInterface::Modulation mode, int current)
{
    switch (mode) {
    case RadioInterface::LSB:
        return 1;
    case RadioInterface::USB:
        return 2;
    case RadioInterface::CW:
        return 3;
    case RadioInterface::FM:
    case RadioInterface::NFM:
        return 4;
    case RadioInterface::AM:
        return 5;
    default:
        return current;
    }
}

RadioInterface::Modulation CatTS2000Protocol::modulationOf(int modeCode)
{
    switch (modeCode) {
    case 1:
        return RadioInterface::LSB;
    case 2:
        return RadioInterface::USB;
    case 3:
        return RadioInterface::CW;
    case 4:
        return RadioInterface::FM;
    case 5:
        return RadioInterface::AM;
    default:
        return RadioInterface::UNKN;
    }
}

RadioState::Field CatTS2000Protocol::boxVfo(int programVfo, bool swapped)
{
    return (programVfo == 1) != swapped ? RadioState::Field::VfoB : RadioState::Field::VfoA;
}

int CatTS2000Protocol::transmitVfo(const Radio &radio)
{
    const int receive = receiveVfo(radio);
    return radio.state.split ? 1 - receive : receive;
}

QByteArray CatTS2000Protocol::frequencyReport(int programVfo, int frequency)
{
    return (programVfo == 1 ? FB : FA) + elevenDigits(frequency) + ';';
}

QByteArray CatTS2000Protocol::modeReport(int modeCode)
{
    return MD + QByteArray::number(modeCode) + ';';
}

QByteArray CatTS2000Protocol::statusReply(const Radio &radio)
{
    QByteArray status = IF;
    // The VFO in use, as on the radio: while it transmits in split, the transmit VFO (the box's
    // VFO B), which programs read to tell the two apart; otherwise the receive VFO (the box's A).
    const bool transmittingOnB = radio.state.transmit && radio.state.split;
    status += elevenDigits(transmittingOnB ? radio.state.vfoB : radio.state.vfoA);
    status += "00000"; // step
    status += "00000"; // RIT/XIT offset
    status += "0";     // RIT
    status += "0";     // XIT
    status += "0";     // memory bank
    status += "00";    // memory channel
    status += oneDigit(radio.state.transmit);
    status += oneDigit(radio.mode);
    status += oneDigit(transmittingOnB ? transmitVfo(radio) : receiveVfo(radio));
    status += "0"; // scan
    status += oneDigit(radio.state.split);
    status += "0";  // tone
    status += "00"; // tone number
    status += "0";  // shift
    status += ';';
    return status;
}

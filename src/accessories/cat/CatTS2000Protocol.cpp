#include "CatTS2000Protocol.h"

#include <limits>

namespace {

const QByteArray ID = "ID";
const QByteArray FA = "FA";
const QByteArray FB = "FB";
const QByteArray IF = "IF";
const QByteArray FV = "FV";
const QByteArray DA = "DA";
const QByteArray RX = "RX";
const QByteArray TX = "TX";
const QByteArray AI = "AI";
const QByteArray PS = "PS";
const QByteArray MD = "MD";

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
    return {CatTS2000Protocol::Action::None, 0, text};
}

CatTS2000Protocol::Outcome action(CatTS2000Protocol::Action what)
{
    return {what, 0, {}};
}

// The frequency of "FA<digits>"; a CAT program writes eleven digits, any count is taken.
CatTS2000Protocol::Outcome setFrequency(const QByteArray &digits)
{
    bool allDigits = !digits.isEmpty();
    for (char c : digits)
        allDigits = allDigits && c >= '0' && c <= '9';
    bool fits = false;
    const qlonglong value = allDigits ? digits.toLongLong(&fits) : 0;
    if (!fits || value > std::numeric_limits<int>::max())
        return action(CatTS2000Protocol::Action::BadFrequency);
    return {CatTS2000Protocol::Action::SetFrequency, static_cast<int>(value), {}};
}

} // namespace

CatTS2000Protocol::Outcome CatTS2000Protocol::handle(const QByteArray &text, const Radio &radio)
{
    const bool bare = text.size() == 2;
    if (text.startsWith(ID))
        return bare ? reply("ID021;") : Outcome{};
    if (text.startsWith(FA))
        return bare ? reply(FA + elevenDigits(radio.vfoA) + ';') : setFrequency(text.mid(2));
    if (text.startsWith(FB))
        return bare ? reply(frequencyReport(radio.vfoA)) : Outcome{};
    if (text.startsWith(IF))
        return reply(statusReply(radio));
    if (text.startsWith(FV))
        return reply("FV1.20;");
    if (text.startsWith(DA))
        return reply("DA0;");
    if (text.startsWith(RX))
        return action(Action::TxOff);
    if (text.startsWith(TX))
        return action(Action::TxOn);
    if (text.startsWith(AI))
        return reply("AI0;");
    if (text.startsWith(PS))
        return reply(PS + oneDigit(radio.power) + ';');
    if (text.startsWith(MD))
        return bare ? reply(modeReport(radio.mode)) : action(Action::ModeIgnored);
    return action(Action::Unknown);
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

QByteArray CatTS2000Protocol::frequencyReport(int vfoA)
{
    return FB + elevenDigits(vfoA) + ';';
}

QByteArray CatTS2000Protocol::modeReport(int modeCode)
{
    return MD + QByteArray::number(modeCode) + ';';
}

QByteArray CatTS2000Protocol::statusReply(const Radio &radio)
{
    QByteArray status = IF;
    status += elevenDigits(radio.vfoA);
    status += "00000"; // step
    status += "00000"; // RIT/XIT offset
    status += "0";     // RIT
    status += "0";     // XIT
    status += "0";     // memory bank
    status += "00";    // memory channel
    status += oneDigit(radio.transmit);
    status += oneDigit(radio.mode);
    status += "0";  // VFO
    status += "0";  // scan
    status += "0";  // split
    status += "0";  // tone
    status += "00"; // tone number
    status += "0";  // shift
    status += ';';
    return status;
}

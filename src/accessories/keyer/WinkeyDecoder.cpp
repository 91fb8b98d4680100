#include "WinkeyDecoder.h"

namespace {

int byteAt(const QByteArray &bytes, qsizetype index)
{
    return static_cast<unsigned char>(bytes.at(index));
}

// The highest speed a WinKeyer takes; 0 asks for the speed pot, which this keyer has not.
constexpr int highestSpeed = 99;

// The answer to the admin command 0x08: 24 bytes, each written on its own.
QList<QByteArray> adminDump()
{
    QList<QByteArray> writes;
    for (int i = 0; i < 24; ++i) {
        char c = 'A';
        if (i == 2)
            c = 'I';
        else if (i == 7)
            c = 'M';
        else if (i == 17)
            c = 'O';
        writes.append(QByteArray(1, c));
    }
    return writes;
}

} // namespace

int WinkeyDecoder::commandLength(const QByteArray &bytes)
{
    switch (byteAt(bytes, 0)) {
    case 0x00:
        return adminLength(bytes);
    case 0x16: // pointer commands: only "add nulls" (3) carries a count
        if (bytes.size() < 2)
            return 2;
        return byteAt(bytes, 1) == 0x03 ? 3 : 2;
    case 0x04:
        return 3;
    case 0x05:
        return 4;
    case 0x0F:
        return 16;
    case 0x1B: // merge two letters into one prosign
        return 3;
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x06: // pause
    case 0x09:
    case 0x0B: // key immediate
    case 0x0C: // high-speed CW
    case 0x0D: // Farnsworth
    case 0x0E:
    case 0x10:
    case 0x11:
    case 0x12: // paddle switchpoint
    case 0x14: // software paddle
    case 0x17: // dit/dah ratio
    case 0x18:
    case 0x19: // key buffered
    case 0x1A:
    case 0x1C:
    case 0x1D: // buffered high-speed CW
        return 2;
    default:
        return 1;
    }
}

int WinkeyDecoder::adminLength(const QByteArray &bytes)
{
    if (bytes.size() < 2)
        return 2;
    switch (byteAt(bytes, 1)) {
    case 0x04: // echo test
    case 0x0E: // standalone message
    case 0x0F: // load X1MODE
    case 0x16: // load X2MODE
    case 0x19: // sidetone volume
    case 0x1C:
        return 3;
    case 0x13: // RTTY registers
        return 4;
    case 0x0D: // load EEPROM: its whole image
        return 2 + 256;
    default:
        return 2;
    }
}

WinkeyDecoder::Result WinkeyDecoder::decode(QByteArray &input)
{
    Result result;
    qsizetype consumed = 0;
    while (consumed < input.size()) {
        const QByteArray rest
                = QByteArray::fromRawData(input.constData() + consumed, input.size() - consumed);
        const int length = commandLength(rest);
        if (length > rest.size())
            break;
        apply(rest.left(length), result);
        consumed += length;
    }
    input.remove(0, consumed);
    return result;
}

void WinkeyDecoder::apply(const QByteArray &command, Result &result)
{
    const int code = byteAt(command, 0);
    switch (code) {
    case 0x00:
        applyAdmin(command, result);
        return;
    case 0x02: {
        const int speed = static_cast<signed char>(command.at(1));
        if (speed > 0 && speed <= highestSpeed)
            result.speeds.append(speed);
        else
            result.rejectedSpeeds.append(byteAt(command, 1));
        return;
    }
    case 0x08: // backspace: the last character not handed over yet
        result.text.chop(1);
        return;
    case 0x0A:
        // One clear stops the keying at once, as a logging program's abort expects. What came
        // before it in this read would only be cleared again.
        result.text.clear();
        ++result.clears;
        return;
    case 0x15:
        result.statusReplies.append(result.replies.size());
        result.replies.append(QByteArray(1, statusIdle));
        return;
    case 0x16: // pointer commands; one this keyer does not know is taken silently
        if (byteAt(command, 1) <= 0x03)
            appendBusy(result);
        return;
    case 0x1C:
    case 0xC0:
        appendBusy(result);
        return;
    case 0x1A: // a wait becomes a word space
        result.text.append(' ');
        return;
    case 0x1B:
        result.text.append(command.mid(1, 2));
        return;
    default:
        break;
    }
    // Other commands set what only a keyer of its own would use.
    if (command.size() > 1 || code < 0x20)
        return;
    // A character to send: echoed once it has been keyed.
    result.text.append(command.at(0));
}

void WinkeyDecoder::applyAdmin(const QByteArray &command, Result &result)
{
    switch (byteAt(command, 1)) {
    case 0x02: // host open: the version
    case 0x09:
        result.replies.append(QByteArray(1, versionByte));
        break;
    case 0x03: // host close
    case 0x1C:
        appendBusy(result);
        break;
    case 0x04: // echo test
        result.replies.append(command.mid(2, 1));
        break;
    case 0x08:
        result.replies.append(adminDump());
        break;
    case 0x15:
        result.replies.append(QByteArray(1, '2'));
        break;
    default:
        break;
    }
}

void WinkeyDecoder::appendBusy(Result &result)
{
    result.busyReplies.append(result.replies.size());
    result.replies.append(QByteArray(1, statusBusy));
}

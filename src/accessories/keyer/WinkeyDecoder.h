#pragma once

#include <QByteArray>
#include <QList>

// The WinKeyer host protocol as a logging program speaks it, without a port: takes the complete
// commands from the front of the received bytes and says what they ask for. A command whose
// bytes have not all arrived stays in the input for the next call.
class WinkeyDecoder
{
public:
    // Reply bytes of a WinKeyer.
    static constexpr char statusBusy = char(0xC4);
    static constexpr char statusIdle = char(0xC0);
    static constexpr char versionByte = 0x0A;

    struct Result
    {
        // Each entry is one write to the port, in order; empty entries write nothing.
        QList<QByteArray> replies;
        // Characters to send, as they came (prosign and special characters included).
        QByteArray text;
        // Speeds set, in words per minute, in order.
        QList<int> speeds;
        // Speed bytes that are no speed this keyer takes.
        QList<int> rejectedSpeeds;
        // How many times a doubled clear-buffer command asked to empty the buffer.
        int clears = 0;
    };

    // Consumes every complete command at the front of input. clearCounter counts clear-buffer
    // commands since the last text character and survives between calls.
    static Result decode(QByteArray &input, int &clearCounter);

    // Bytes the command at the front of bytes takes, its parameters included; larger than
    // bytes.size() while it is incomplete. bytes must not be empty.
    static int commandLength(const QByteArray &bytes);

private:
    static int adminLength(const QByteArray &bytes);
    static void apply(const QByteArray &command, Result &result, int &clearCounter);
    static void applyAdmin(const QByteArray &command, Result &result);
};

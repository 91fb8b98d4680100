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
        // Entries of replies that answer a status request: the keyer's status byte at the time
        // of writing goes there.
        QList<qsizetype> statusReplies;
        // Entries that answer busy whatever the keyer's state (host close, pointer commands): the
        // host takes them as status bytes too.
        QList<qsizetype> busyReplies;
        // Characters to send, as they came (prosign and special characters included).
        QByteArray text;
        // Speeds set, in words per minute, in order.
        QList<int> speeds;
        // Speed bytes that are no speed this keyer takes.
        QList<int> rejectedSpeeds;
        // How many clear-buffer commands asked to stop keying and empty the buffer.
        int clears = 0;
    };

    // Consumes every complete command at the front of input.
    static Result decode(QByteArray &input);

    // Bytes the command at the front of bytes takes, its parameters included; larger than
    // bytes.size() while it is incomplete. bytes must not be empty.
    static int commandLength(const QByteArray &bytes);

private:
    static int adminLength(const QByteArray &bytes);
    static void apply(const QByteArray &command, Result &result);
    static void applyAdmin(const QByteArray &command, Result &result);
    static void appendBusy(Result &result);
};

#pragma once

#include <QByteArray>
#include <QList>

// Cuts the ";"-terminated texts of a serial device (or the lines of a network client, with "\n"
// as the terminator) out of the bytes as they arrive. A text split across two reads is kept until
// its terminator comes; empty texts (";;") are skipped.
class CommandFramer
{
public:
    // Longest unterminated text kept; beyond it the bytes are line noise, not a command.
    static constexpr qsizetype defaultLongestText = 256;

    explicit CommandFramer(qsizetype longestText = defaultLongestText, char terminator = ';');

    struct Result
    {
        QList<QByteArray> texts;
        // Bytes thrown away because no ";" came within the longest text.
        QByteArray dropped;
    };

    // The complete texts (without their ";") that these bytes finish, in order.
    Result feed(const QByteArray &bytes);

    // Whether the start of a text is waiting for its ";".
    bool hasPartial() const { return !m_partial.isEmpty() || m_overlong; }

    void clear()
    {
        m_partial.clear();
        m_overlong = false;
    }

private:
    qsizetype m_longestText;
    char m_terminator;
    QByteArray m_partial;
    // The text being received is already too long: dropped up to its ";".
    bool m_overlong = false;
};

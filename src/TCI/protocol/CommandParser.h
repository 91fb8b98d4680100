#pragma once

#include "TCIProtocol.h"

#include <QString>

#include <optional>

namespace TCI {

// Cuts a client's text stream into commands. A message may hold any number of commands and a
// command may be split across messages: text after the last ";" waits for the next message.
class CommandParser
{
public:
    // Unfinished text longer than this is no command a client would send: it is dropped.
    static constexpr qsizetype maxPendingChars = 64 * 1024;

    void addData(const QString &text);
    // The next complete command, or nothing while the rest is unfinished. A name outside the
    // vocabulary gives a command with id Unknown (and a warning).
    std::optional<Command> nextCommand();
    void clear();

    qsizetype pendingChars() const { return m_buffer.size(); }

private:
    QString m_buffer;
    // Where the search for the next ";" starts: the unfinished rest was searched already.
    qsizetype m_searchFrom = 0;
};

} // namespace TCI

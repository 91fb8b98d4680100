/*
 * Turns buffered client text into commands. addData appends text, and each nextCommand call takes
 * the text up to the first ';' and splits it into a name and arguments, so a caller loops until
 * nothing comes back.
 */
#include "CommandParser.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace {

const log4cplus::Logger &protocolLogger()
{
    static const log4cplus::Logger logger = log4cplus::Logger::getInstance("TCIProtocol");
    return logger;
}

} // namespace

namespace TCI {

void CommandParser::addData(const QString &text)
{
    m_buffer += text;
}

std::optional<Command> CommandParser::nextCommand()
{
    const qsizetype end = m_buffer.indexOf(QLatin1Char(';'), m_searchFrom);
    if (end < 0) {
        // Past the limit the whole unfinished text is dropped, not just its start, and the next
        // message begins afresh.
        if (m_buffer.size() > maxPendingChars) {
            LOG4CPLUS_WARN(protocolLogger(),
                           "dropping " << m_buffer.size() << " characters of text without a ';'");
            clear();
            return std::nullopt;
        }
        m_searchFrom = m_buffer.size();
        return std::nullopt;
    }
    const QString text = m_buffer.left(end);
    m_buffer.remove(0, end + 1);
    m_searchFrom = 0;

    Command command;
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    QStringView name(text);
    // A colon at position 0 leaves the whole text as the name, which is then Unknown.
    // "vfo:0,0,7074000" gives the name vfo and the args 0, 0 and 7074000, and empty parts stay as
    // empty args.
    if (colon >= 1) {
        name = QStringView(text).left(colon);
        command.args = text.mid(colon + 1).split(QLatin1Char(','), Qt::KeepEmptyParts);
    }
    command.id = commandIdFromName(name);
    if (command.isUnknown())
        LOG4CPLUS_WARN(protocolLogger(), "unknown TCI command name: " << name.toString().toStdString());
    return command;
}

void CommandParser::clear()
{
    m_buffer.clear();
    m_searchFrom = 0;
}

} // namespace TCI

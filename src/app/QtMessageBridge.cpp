#include "QtMessageBridge.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <cstring>

namespace {

log4cplus::LogLevel levelOf(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return log4cplus::DEBUG_LOG_LEVEL;
    case QtWarningMsg:
        return log4cplus::WARN_LOG_LEVEL;
    case QtCriticalMsg:
        return log4cplus::ERROR_LOG_LEVEL;
    case QtFatalMsg:
        return log4cplus::FATAL_LOG_LEVEL;
    case QtInfoMsg:
        return log4cplus::INFO_LOG_LEVEL;
    }
    return log4cplus::DEBUG_LOG_LEVEL;
}

bool endsWith(const char *text, const char *suffix)
{
    const size_t length = std::strlen(text);
    const size_t suffixLength = std::strlen(suffix);
    return length >= suffixLength && std::strcmp(text + length - suffixLength, suffix) == 0;
}

// Where a toolkit message came from, as a debug line of its own: the message itself follows at
// its own level and with its own text, so a harmless toolkit note never reads as a warning.
void logOrigin(const QMessageLogContext &context)
{
    const log4cplus::Logger root = log4cplus::Logger::getRoot();
    if (!context.file) {
        LOG4CPLUS_DEBUG(root, "Qt based msg from source");
        return;
    }
    if (std::strlen(context.file) > 4 && !endsWith(context.file, ".qml"))
        LOG4CPLUS_DEBUG(root, "Qt based msg from " << context.file << ":" << context.line);
}

} // namespace

void qtLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const char *category = context.category ? context.category : "default";
    log4cplus::Logger logger = log4cplus::Logger::getInstance(category);
    const bool fromQml = std::strcmp(category, "qml") == 0;
    const char *file = (context.line >= 0 && !fromQml) ? context.file : nullptr;

    logOrigin(context);

    const log4cplus::LogLevel level = levelOf(type);
    if (!logger.isEnabledFor(level))
        return;
    logger.forcedLog(level, message.toUtf8().toStdString(), file ? file : "", context.line,
                     context.function ? context.function : "");
}

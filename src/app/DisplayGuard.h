#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Stands by while the application object connects to the display.
//
// Without a display (started over ssh, or by a service) the toolkit cannot go on: it says why in
// its messages, which reach only the log, off by default, and then aborts. While the guard
// exists it keeps the toolkit's display messages, and when the toolkit gives up it tells the
// operator on standard error what is missing and how to run without a display, and ends the
// program with `exitCode` instead of an abort. Every message still reaches the handler that was
// installed before (the log).
class DisplayGuard
{
public:
    DisplayGuard(int exitCode, const QString &platform);
    ~DisplayGuard();

    DisplayGuard(const DisplayGuard &) = delete;
    DisplayGuard &operator=(const DisplayGuard &) = delete;

    // The display platform asked for on the command line ("-platform NAME") or in
    // QT_QPA_PLATFORM; empty for the toolkit's default.
    static QString requestedPlatform(int argc, char **argv);

    // What the operator reads: what is missing (for `platform`, with the environment's DISPLAY
    // `display`), what the toolkit said, and how to run without a display.
    static QString explanation(const QString &platform, const QString &display,
                               const QStringList &toolkitSaid);

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message);
};

#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// One finished run of an outside command (a packaging tool, an installed program), for tests
// that judge what it printed and how it ended.
struct CommandRun
{
    bool finished = false; // started and ended by itself within the time limit
    int exitCode = -1;
    QByteArray output; // standard output
    QByteArray errors; // standard error

    static CommandRun of(const QString &program, const QStringList &arguments,
                         const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
                         const QString &workingDirectory = {}, int timeoutMs = 60000);

    bool succeeded() const { return finished && exitCode == 0; }

    // The command line and what it printed, for a failure message.
    QByteArray describe() const;

private:
    QString commandLine;
};

/*
 * Runs an outside command to its end through a blocking QProcess and keeps its exit status, exit
 * code and both output streams; describe() joins them for a failure message.
 */
#include "CommandRun.h"

#include <QProcess>

CommandRun CommandRun::of(const QString &program, const QStringList &arguments,
                          const QProcessEnvironment &environment, const QString &workingDirectory,
                          int timeoutMs)
{
    CommandRun run;
    run.commandLine = (QStringList{program} + arguments).join(' ');
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.start(program, arguments);
    // A failed start and a timeout both end here: the process is killed and reaped, finished stays
    // false and exitCode stays -1, so succeeded() is false; errors holds any standard error plus
    // QProcess's error text.
    if (!process.waitForStarted() || !process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        run.errors = process.readAllStandardError() + process.errorString().toUtf8();
        return run;
    }
    // A crash leaves finished false, so succeeded() fails whatever exitCode holds.
    run.finished = process.exitStatus() == QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.output = process.readAllStandardOutput();
    run.errors = process.readAllStandardError();
    return run;
}

QByteArray CommandRun::describe() const
{
    return commandLine.toUtf8() + " (exit " + QByteArray::number(exitCode) + ")\n" + output + errors;
}

/*
 * Runs the test program again as a child process and keeps what it printed, and gives the child a
 * way to report its own failures. Inside the child, RunChecks counts failed checks and prints each
 * one to standard error. Outside, SelfRun::of starts the child, waits for it and keeps its exit
 * status, exit code and output. verdict() then picks the failure lines and any sanitizer report
 * out of that output.
 */
#include "SelfRun.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcessEnvironment>
#include <QtTest>

#include <cstdio>

bool RunChecks::check(bool condition, const QString &what)
{
    if (!condition) {
        // The "FAIL: " prefix is what verdict() in the parent looks for, so the two must stay
        // alike.
        std::fprintf(stderr, "FAIL: %s\n", qPrintable(what));
        ++m_failures;
    }
    return condition;
}

bool RunChecks::waitUntil(const std::function<bool()> &condition, const QString &what, int timeoutMs)
{
    // The condition is tested before the deadline, so one that already holds returns true at once,
    // even with a timeout of 0.
    for (QDeadlineTimer deadline(timeoutMs); !condition();) {
        if (deadline.hasExpired())
            return check(false, "waited in vain: " + what);
        // qWait runs the event loop, so the signals and timers that can make the condition true
        // get handled.
        QTest::qWait(10);
    }
    return true;
}

SelfRun SelfRun::of(const QStringList &arguments, const QString &folder, int timeoutMs)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", QDir(folder).filePath("config"));
    environment.insert("JACK_NO_START_SERVER", "1");
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder);
    process.start(QCoreApplication::applicationFilePath(), arguments);
    SelfRun run;
    // A child that never started keeps the defaults: not ended, CrashExit, exit code -1 and empty
    // output.
    if (!process.waitForStarted(timeoutMs))
        return run;
    run.ended = process.waitForFinished(timeoutMs);
    if (!run.ended) {
        // Killing and then waiting lets the exit status and the output still be read; the status
        // then says the child crashed.
        process.kill();
        process.waitForFinished(timeoutMs);
    }
    run.status = process.exitStatus();
    run.exitCode = process.exitCode();
    // Standard error follows all of standard output, so lines from the two are not in time order.
    run.output = process.readAllStandardOutput() + process.readAllStandardError();
    return run;
}

QByteArray SelfRun::verdict() const
{
    QByteArrayList kept;
    for (const QByteArray &line : output.split('\n')) {
        if (line.startsWith("FAIL: ") || line.contains("Sanitizer") || line.contains("runtime error")
            || line.startsWith("SUMMARY") || line.startsWith("    #"))
            kept.append(line);
    }
    // With no matching line, the last 500 bytes are kept; otherwise the kept lines are cut to 3000
    // bytes.
    const QByteArray why = kept.isEmpty() ? output.right(500) : kept.join('\n').left(3000);
    return "exit code " + QByteArray::number(exitCode) + ": " + why;
}

#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

// A run of the whole program inside a process of its own: the test program starts itself again
// with a flag, so that every run starts the program afresh and a sanitizer build judges each
// exit. Inside, RunChecks prints every failed check as a line "FAIL: ..."; outside, SelfRun
// starts the process and keeps what it printed.
class RunChecks
{
public:
    // Prints the failure and counts it; the condition, for chaining.
    bool check(bool condition, const QString &what);
    // Runs the event loop until the condition holds; a failure when it does not in time.
    bool waitUntil(const std::function<bool()> &condition, const QString &what, int timeoutMs);

    int failures() const { return m_failures; }

private:
    int m_failures = 0;
};

struct SelfRun
{
    bool ended = false; // ended by itself within the time
    QProcess::ExitStatus status = QProcess::CrashExit;
    int exitCode = -1;
    QByteArray output; // standard output, then standard error

    // This test program again with the arguments, in `folder` as its working directory, with a
    // settings folder of its own ("config" inside it) and no JACK server started.
    static SelfRun of(const QStringList &arguments, const QString &folder, int timeoutMs);

    // The exit code and the lines that say why the run failed: its own failures and any
    // sanitizer report. The test framework cuts long messages, and the sound libraries' start-up
    // chatter is long.
    QByteArray verdict() const;
};

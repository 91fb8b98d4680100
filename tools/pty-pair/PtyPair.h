#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// Two serial ports joined back to back, as a virtual null-modem cable: socat's pty pair. What
// one end writes, the other reads. Unplugging ends socat (both ends then fail); plugging in
// again starts a new pair under the same two names.
class PtyPair
{
public:
    PtyPair();
    ~PtyPair();

    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    // Whether both ends exist; start() waits for them.
    bool isPlugged() const;
    bool plugIn();
    void unplug();

    // The end the program under test opens, and the end the test (or a CAT program) opens.
    // Their names are unique: the serial port module locks a port by its file name.
    QString deviceEnd() const { return endNamed("device"); }

    QString peerEnd() const { return endNamed("peer"); }

    // What socat said, for failure messages.
    QString diagnostics();

private:
    QString endNamed(const QString &role) const;

    QTemporaryDir m_folder;
    QProcess m_socat;
};

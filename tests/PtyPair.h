#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// Two serial ports joined like a null-modem cable: a pair of pseudo-terminals made by socat.
// What is written to one end is read at the other. The ends are links in a folder of the
// pair's own.
class PtyPair
{
public:
    PtyPair();
    ~PtyPair();

    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    // Whether socat runs and both ends exist.
    bool isPlugged() const;
    // Starts socat and waits for both ends; false when they do not appear.
    bool plugIn();
    void unplug();

    // The end the program opens, and the end the test (the local program) opens.
    QString deviceEnd() const { return m_folder.filePath("device"); }

    QString peerEnd() const { return m_folder.filePath("peer"); }

    // What socat printed, for failure messages.
    QString diagnostics();

private:
    QTemporaryDir m_folder;
    QProcess m_socat;
};

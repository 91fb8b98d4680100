#pragma once

#include <QString>
#include <QStringList>

// Pseudo-terminals standing in for serial ports. A virtual serial pair (socat's "pty" addresses,
// as com0com pairs are on Windows) gives each end a pseudo-terminal, /dev/pts/N, whose number
// changes from run to run; programs are pointed at the names of links to them
// ("link=/tmp/cat-a"), which the system's list of serial ports does not hold.
class PseudoTerminals
{
public:
    // The links to pseudo-terminals in these folders (not in their subfolders), by their paths.
    static QStringList linksIn(const QStringList &folders);

    // Where such links are made: /dev, the temporary folder, the user's runtime and home folders.
    static QStringList usualFolders();

    // Whether the path names a terminal device, or any other character device, that is there now
    // (through links).
    static bool isDevice(const QString &path);

private:
    static bool isLinkToPseudoTerminal(const QString &path);
};

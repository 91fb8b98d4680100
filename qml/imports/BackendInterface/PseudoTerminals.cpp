#include "PseudoTerminals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

QStringList PseudoTerminals::linksIn(const QStringList &folders)
{
    QStringList links;
    for (const QString &folder : folders) {
        const QDir dir(folder);
        // Links to devices count as system entries; a link to a pseudo-terminal that has gone is
        // a broken link, which is left out below.
        const QStringList names = dir.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &name : names) {
            const QString path = dir.absoluteFilePath(name);
            if (isLinkToPseudoTerminal(path) && !links.contains(path))
                links.append(path);
        }
    }
    return links;
}

QStringList PseudoTerminals::usualFolders()
{
    QStringList folders{QStringLiteral("/dev"), QDir::tempPath()};
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        folders.append(runtime);
    folders.append(QDir::homePath());
    folders.removeDuplicates();
    return folders;
}

bool PseudoTerminals::isDevice(const QString &path)
{
    struct stat status
    {};

    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &status) == 0
           && S_ISCHR(status.st_mode);
}

bool PseudoTerminals::isLinkToPseudoTerminal(const QString &path)
{
    static const QRegularExpression pseudoTerminal(QStringLiteral("^/dev/pts/[0-9]+$"));
    constexpr int mostLinks = 8;
    if (!QFileInfo(path).isSymLink())
        return false;
    // Followed link by link: one that leads through /proc (such as /dev/stdin) names whatever
    // terminal the looking process has, not a port.
    QString target = path;
    for (int step = 0; step < mostLinks && QFileInfo(target).isSymLink(); ++step) {
        target = QFileInfo(target).symLinkTarget();
        if (target.startsWith(QLatin1String("/proc/")))
            return false;
    }
    return pseudoTerminal.match(target).hasMatch() && isDevice(target);
}

/*
 * Turns a name typed into a save dialog into an absolute path and says whether it names an
 * existing folder, a file to write, or a place whose folder is missing.
 */
#include "SavePath.h"

#include <QDir>
#include <QFileInfo>

SavePath::SavePath(QObject *parent)
    : QObject(parent)
{}

QVariantMap SavePath::resolve(const QUrl &folder, const QString &typed, const QString &defaultSuffix) const
{
    QString name = typed.trimmed();
    if (name.isEmpty())
        return {{"kind", "nothing"}};
    // Only "~" alone or a leading "~/" becomes the home folder; "~user" stays an ordinary name.
    if (name == QLatin1String("~") || name.startsWith(QLatin1String("~/")))
        name = QDir::homePath() + name.mid(1);
    const QDir base(folder.isLocalFile() ? folder.toLocalFile() : QDir::currentPath());
    QString path = QDir::cleanPath(base.absoluteFilePath(name));
    const QFileInfo named(path);
    if (named.isDir())
        return {{"kind", "folder"},
                {"path", path},
                {"url", QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)}};
    // A trailing slash on something that is not an existing folder is never taken as a file name.
    if (name.endsWith(QLatin1Char('/')))
        return {{"kind", "noFolder"}, {"path", path}};
    // Example: "notes" with the default suffix "txt" becomes "notes.txt", while "notes.log" stays
    // as typed.
    if (named.suffix().isEmpty() && !defaultSuffix.isEmpty())
        path += QLatin1Char('.') + defaultSuffix;
    const QFileInfo file(path);
    if (!file.dir().exists())
        return {{"kind", "noFolder"}, {"path", file.absolutePath()}};
    return {{"kind", "file"},
            {"path", path},
            {"name", file.fileName()},
            {"url", QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)},
            {"exists", file.exists()}};
}

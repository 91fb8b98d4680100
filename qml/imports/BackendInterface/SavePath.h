#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// What a name typed into a save dialog names, seen from the folder the dialog shows: a file in
// that folder, a path below it or elsewhere ("logs/box", "/tmp/box", "~/box"), or a folder to
// go to. GUI thread.
class SavePath : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit SavePath(QObject *parent = nullptr);

    // Keys of the answer: "kind" is "file", "folder" (an existing folder: go there), "noFolder"
    // (the folder it would lie in is not there) or "nothing" (nothing typed); "url" the file's or
    // folder's URL, fully encoded; "path" its path; "exists" whether a file of that name is there
    // already; "name" the file's name. A file name without a suffix gets the default suffix.
    Q_INVOKABLE QVariantMap resolve(const QUrl &folder, const QString &typed,
                                    const QString &defaultSuffix) const;
};

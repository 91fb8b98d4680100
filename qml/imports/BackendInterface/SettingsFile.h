#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <memory>

class QSettings;

// The program's settings file, opened the one safe way.
//
// The toolkit's settings reader turns a value written as "@Variant(...)" or "@DateTime(...)" into
// an object by reading the binary stream inside it, and that stream may declare a string of
// gigabytes in a few bytes: one such line, in a file damaged or written by someone else, would
// make the program allocate without bound (or abort) the first time any value of the file is
// read or written. The program itself stores text, numbers and one object, the language (a
// locale, by its name), so every other object, and a locale whose stream does not hold exactly
// what it declares, is dropped with a log line before anything reads the file; every other line
// stays as it is.
class SettingsFile
{
public:
    // The settings of this application (native format, the user's scope), with serialized
    // objects dropped from the file first.
    static std::unique_ptr<QSettings> open();

    // Drops the lines of the file at `path` whose value holds a serialized object, replacing the
    // file at once so it is never seen half written; the keys dropped, empty when none.
    static QStringList dropSerializedValues(const QString &path);

    // The content without those lines; `dropped` gets their keys as written in the file.
    static QByteArray withoutSerializedValues(QByteArrayView content, QStringList *dropped);

private:
    // Whether a value, as written after "=", reads back as such an object.
    static bool holdsSerializedObject(QByteArrayView value);
};

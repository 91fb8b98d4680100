#pragma once

#include <QString>
#include <QStringList>

// "--version" and "--help" are answered on standard output before anything else starts, so they
// need no display, write no log file and open no sound device.
struct InformationOptions
{
    // The text the arguments ask for (ending in a newline), or an empty string when they ask for
    // none. The first of the two options on the command line wins.
    static QString answer(const QStringList &arguments, const QString &version);

    static QString versionText(const QString &version);
    static QString helpText();
};

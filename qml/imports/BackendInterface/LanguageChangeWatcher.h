#pragma once

#include <QObject>

#include <functional>

// Calls back whenever a translation is installed or removed: the toolkit announces that to the
// application object only, and texts that are built in C++ must then be fetched anew.
class LanguageChangeWatcher : public QObject
{
    Q_OBJECT

public:
    LanguageChangeWatcher(QObject *parent, std::function<void()> changed);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> m_changed;
};

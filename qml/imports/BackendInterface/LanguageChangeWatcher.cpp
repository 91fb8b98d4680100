/*
 * An application-wide event filter that picks out language-change events addressed to the
 * application object and runs the stored callback for each.
 */
#include "LanguageChangeWatcher.h"

#include <QCoreApplication>
#include <QEvent>

LanguageChangeWatcher::LanguageChangeWatcher(QObject *parent, std::function<void()> changed)
    : QObject(parent)
    , m_changed(std::move(changed))
{
    // Without an application object no filter is installed, and the callback never runs.
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(this);
}

bool LanguageChangeWatcher::eventFilter(QObject *watched, QEvent *event)
{
    // An application filter sees events for every object, so only those aimed at the application
    // itself count. Returning the base result lets each event go on as usual.
    if (event->type() == QEvent::LanguageChange && watched == QCoreApplication::instance())
        m_changed();
    return QObject::eventFilter(watched, event);
}

/*
 * Loads a locale's qml translation from the :/l10n resources, puts it in place of the one used
 * before, and retranslates the QML engine.
 */
#include "PanelLanguage.h"

#include <QCoreApplication>
#include <QLocale>
#include <QQmlEngine>
#include <QTranslator>

PanelLanguage::PanelLanguage(QQmlEngine *engine)
    : QObject(engine)
    , m_engine(engine)
{}

bool PanelLanguage::use(const QString &localeName)
{
    auto *translator = new QTranslator(this);
    const bool loaded = translator->load(QLocale(localeName), "qml", "_", ":/l10n", QString());
    // The old translator is removed even when the new one did not load, so an unknown locale falls
    // back to untranslated text.
    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator);
        delete m_translator;
    }
    m_translator = translator;
    if (loaded)
        QCoreApplication::installTranslator(m_translator);
    m_engine->retranslate();
    return loaded;
}

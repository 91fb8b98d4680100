#pragma once

#include <QObject>
#include <QString>

class QQmlEngine;
class QTranslator;

// Switches the translation of the panel the way the application does: the built-in translation
// file of the locale, then every binding of the engine retranslated.
class PanelLanguage : public QObject
{
    Q_OBJECT

public:
    explicit PanelLanguage(QQmlEngine *engine);

    // False when the program has no translation for that locale.
    Q_INVOKABLE bool use(const QString &localeName);

private:
    QQmlEngine *m_engine;
    QTranslator *m_translator = nullptr;
};

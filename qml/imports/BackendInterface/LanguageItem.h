/*
 * A language entry whose name, locale and flag are fixed once it is built. It is copyable, unlike
 * a usual QObject, so that a model can keep entries by value in a list.
 */
#pragma once

#include <QLocale>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One language the panel is translated into.
class LanguageItem : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QLocale lang READ lang CONSTANT)
    Q_PROPERTY(QString flag READ flag CONSTANT)

public:
    LanguageItem(const QString &name, const QLocale &lang, const QString &flag, QObject *parent = nullptr);
    // Needed by QList<LanguageItem>; the copy starts without a parent.
    LanguageItem(const LanguageItem &other);
    LanguageItem &operator=(const LanguageItem &other);

    QString name() const { return m_name; }
    QLocale lang() const { return m_lang; }
    QString flag() const { return m_flag; }

private:
    // The name as untranslated source text, for lookup in the translation.
    QString m_name;
    QLocale m_lang;
    QString m_flag;
};

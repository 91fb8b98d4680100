/*
 * Holds the name, locale and flag path of one language as plain values.
 */
#include "LanguageItem.h"

LanguageItem::LanguageItem(const QString &name, const QLocale &lang, const QString &flag, QObject *parent)
    : QObject(parent)
    , m_name(name)
    , m_lang(lang)
    , m_flag(flag)
{}

// The copy gets no parent; assignment copies the three values and keeps the target's own parent.
LanguageItem::LanguageItem(const LanguageItem &other)
    : QObject(nullptr)
    , m_name(other.m_name)
    , m_lang(other.m_lang)
    , m_flag(other.m_flag)
{}

LanguageItem &LanguageItem::operator=(const LanguageItem &other)
{
    m_name = other.m_name;
    m_lang = other.m_lang;
    m_flag = other.m_flag;
    return *this;
}

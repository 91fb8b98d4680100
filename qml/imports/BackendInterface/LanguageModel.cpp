/*
 * Serves a fixed list of two languages to the panel as a list model and through row-based helper
 * calls. Each row's name is translated when it is read, so installing another translation only
 * needs a repaint, which the watcher set up in the constructor asks for. Choosing a row with
 * setCurrent emits that row's locale; indexOf maps a locale back to its row.
 */
#include "LanguageModel.h"

#include "LanguageChangeWatcher.h"

#include <QCoreApplication>

#include <log4cplus/loggingmacros.h>

// The names are marked with the "LanguageModel" context, the same one shownName looks them up
// with.
LanguageModel::LanguageModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_items{LanguageItem(QT_TRANSLATE_NOOP("LanguageModel", "English"), QLocale(QLocale::English),
                           "icons/flag_en.svg"),
              LanguageItem(QT_TRANSLATE_NOOP("LanguageModel", "Russian"),
                           QLocale(QLocale::Russian, QLocale::Russia), "icons/flag_ru_RU.svg")}
    , m_logger(log4cplus::Logger::getInstance("QmlModel"))
{
    // The names are shown in the panel's language, which may change at any time.
    new LanguageChangeWatcher(this, [this] {
        // Only the Name role changes with the language, so locale and flag bindings are left
        // alone.
        if (!m_items.isEmpty())
            emit dataChanged(index(0), index(static_cast<int>(m_items.size()) - 1), {Name});
    });
}

QString LanguageModel::shownName(int row) const
{
    // With no matching translation installed, the source text comes back unchanged, for example
    // "Russian".
    return QCoreApplication::translate("LanguageModel", m_items.at(row).name().toUtf8().constData());
}

int LanguageModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent means a child level, which a flat list does not have.
    return parent.isValid() ? 0 : static_cast<int>(m_items.size());
}

QVariant LanguageModel::data(const QModelIndex &index, int role) const
{
    // Rows outside the list, including -1, give an empty value rather than reaching at().
    if (!isRow(index.row()))
        return {};
    const LanguageItem &item = m_items.at(index.row());
    switch (role) {
    case Name:
        return shownName(index.row());
    case Lang:
        return item.lang();
    case Flag:
        return item.flag();
    default:
        // Roles outside Name, Lang and Flag are logged and answered with an empty value.
        LOG4CPLUS_DEBUG(m_logger, "Unsupported role " << role);
        return {};
    }
}

bool LanguageModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    LOG4CPLUS_DEBUG(m_logger, "virtual bool LanguageModel::setData(const QModelIndex&, const QVariant&, int) "
                                      << index.row() << " " << value.toString().toStdString() << " " << role);
    // The items stay as they are; the request is only logged.
    return true;
}

QHash<int, QByteArray> LanguageModel::roleNames() const
{
    return {{Name, "name"}, {Lang, "lang"}, {Flag, "flag"}};
}

QString LanguageModel::getText(int row) const
{
    return isRow(row) ? shownName(row) : QString();
}

QString LanguageModel::getFlag(int row) const
{
    return isRow(row) ? m_items.at(row).flag() : QString();
}

void LanguageModel::setCurrent(int row)
{
    // For row 1 this emits the Russian locale for Russia; an out-of-range row emits nothing.
    if (isRow(row))
        emit languageChanged(m_items.at(row).lang());
}

int LanguageModel::indexOf(const QLocale &locale) const
{
    // Compared by name: the system's own locale never equals a constructed one with ==, even
    // for the same language and territory.
    for (int row = 0; row < m_items.size(); ++row) {
        // A locale named "ru_RU" matches row 1.
        if (m_items.at(row).lang().name() == locale.name())
            return row;
    }
    // No language matched, for example for "de_DE".
    return -1;
}

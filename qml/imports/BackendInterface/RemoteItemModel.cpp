/*
 * Holds a choice list sent by the remote box and serves it to QML through the Text and Value
 * roles. setItems sorts the list by text before replaceItems swaps it in between layout signals;
 * the box's own words are translated only when read, and a language change makes views read every
 * row again.
 */
#include "RemoteItemModel.h"

#include "LanguageChangeWatcher.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// The words of the box's lists that are the box's own rather than names (of radios, ports,
// sound cards): shown in the panel's language.
const char *const boxWords[] = {
        QT_TRANSLATE_NOOP("RemoteItemModel", "IS_DEFAULT"), QT_TRANSLATE_NOOP("RemoteItemModel", "None"),
        QT_TRANSLATE_NOOP("RemoteItemModel", "Even"),       QT_TRANSLATE_NOOP("RemoteItemModel", "Odd"),
        QT_TRANSLATE_NOOP("RemoteItemModel", "Mark"),       QT_TRANSLATE_NOOP("RemoteItemModel", "Space"),
};

// Translates the text only when it exactly equals one of the box words, so "Odd" comes back in the
// current language while "odd" or a device name comes back unchanged.
QString shown(const QString &text)
{
    for (const char *word : boxWords) {
        if (text == QLatin1String(word))
            return QCoreApplication::translate("RemoteItemModel", word);
    }
    return text;
}

} // namespace

RemoteItemModel::RemoteItemModel(QObject *parent)
    : QmlAbstractModel(parent)
{
    // Marks every row as changed so views ask again for Text and get the new translation; with an
    // empty list, index(-1) would be invalid, so nothing is signalled.
    new LanguageChangeWatcher(this, [this] {
        if (!m_items.isEmpty())
            emit dataChanged(index(0), index(static_cast<int>(m_items.size()) - 1));
    });
}

int RemoteItemModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_items.size());
}

QVariant RemoteItemModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_items.size())
        return role == Text ? QVariant(QStringLiteral(" ")) : QVariant();
    const RemoteItem &item = m_items.at(index.row());
    switch (role) {
    case Text:
        return shown(item.text);
    case Value:
        return item.value;
    default:
        return {};
    }
}

int RemoteItemModel::indexOf(const QString &value) const
{
    const QVariant wanted(value);
    // Returns the first match, so duplicate values resolve to the lowest row.
    for (qsizetype row = 0; row < m_items.size(); ++row) {
        if (m_items.at(row).value == wanted)
            return static_cast<int>(row);
    }
    return -1;
}

void RemoteItemModel::setItems(QList<RemoteItem> items)
{
    // stable_sort keeps items with equal text in the box's order; the comparison is case-sensitive
    // by UTF-16 code, so "Zeta" sorts before "alpha".
    std::stable_sort(items.begin(), items.end(), [](const RemoteItem &a, const RemoteItem &b) {
        return QString::compare(a.text, b.text, Qt::CaseSensitive) < 0;
    });
    replaceItems(std::move(items));
}

void RemoteItemModel::replaceItems(QList<RemoteItem> items)
{
    emit layoutAboutToBeChanged();
    m_items = std::move(items);
    emit layoutChanged();
}

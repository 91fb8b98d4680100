#include "RemoteItemModel.h"

#include <algorithm>

RemoteItemModel::RemoteItemModel(QObject *parent)
    : QmlAbstractModel(parent)
{}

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
        return item.text;
    case Value:
        return item.value;
    default:
        return {};
    }
}

int RemoteItemModel::indexOf(const QString &value) const
{
    const QVariant wanted(value);
    for (qsizetype row = 0; row < m_items.size(); ++row) {
        if (m_items.at(row).value == wanted)
            return static_cast<int>(row);
    }
    return -1;
}

void RemoteItemModel::setItems(QList<RemoteItem> items)
{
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

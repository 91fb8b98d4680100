#include "RadioTypesModel.h"

RadioTypesModel::RadioTypesModel(QObject *parent)
    : QmlAbstractModel(parent)
{}

int RadioTypesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_types.size());
}

QVariant RadioTypesModel::data(const QModelIndex &index, int role) const
{
    if (index.row() < 0 || index.row() >= m_types.size())
        return {};
    if (role != Text && role != Value)
        return {};
    return m_types.at(index.row());
}

int RadioTypesModel::indexOf(const QString &value) const
{
    return static_cast<int>(m_types.indexOf(value));
}

void RadioTypesModel::setTypes(const QStringList &types)
{
    // The rows change in number and in content, which a layout change may not announce:
    // views and proxies would keep indexes of rows that are gone. A reset tells them so.
    beginResetModel();
    m_types = types;
    endResetModel();
}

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
    // The number of rows changes with the list, so the views must take it anew: a reset,
    // not a layout change, tells them so.
    beginResetModel();
    m_types = types;
    endResetModel();
}

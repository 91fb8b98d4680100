/*
 * Maps the two roles to the names QML delegates use.
 */
#include "QmlAbstractModel.h"

QmlAbstractModel::QmlAbstractModel(QObject *parent)
    : QAbstractListModel(parent)
{}

QHash<int, QByteArray> QmlAbstractModel::roleNames() const
{
    return {{Text, "txt"}, {Value, "value"}};
}

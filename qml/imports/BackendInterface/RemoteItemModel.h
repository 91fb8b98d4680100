#pragma once

#include "QmlAbstractModel.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// One choice of a list the remote box offers.
struct RemoteItem
{
    QString text;
    QVariant value;
};

// A list of choices from the remote box, for the combo boxes of the box settings screen.
class RemoteItemModel : public QmlAbstractModel
{
    Q_OBJECT
    QML_ANONYMOUS

public:
    explicit RemoteItemModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Row of the first item whose value equals the given text, or -1.
    Q_INVOKABLE int indexOf(const QString &value) const override;

    // Replaces the list and sorts it by text.
    void setItems(QList<RemoteItem> items);
    // Replaces the list keeping the given order.
    void replaceItems(QList<RemoteItem> items);

    const QList<RemoteItem> &items() const { return m_items; }

signals:
    void currentIndexChanged();

private:
    QList<RemoteItem> m_items;
};

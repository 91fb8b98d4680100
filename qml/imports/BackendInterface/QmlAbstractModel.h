#pragma once

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

// Base of the panel's plain lists: every row has a display text ("txt") and a value ("value").
class QmlAbstractModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Roles { Text = 0, Value = 1 };

    explicit QmlAbstractModel(QObject *parent = nullptr);

    QHash<int, QByteArray> roleNames() const override;

    // The row whose value is the given one; each list says what it gives when none is.
    Q_INVOKABLE virtual int indexOf(const QString &value) const = 0;
};

#pragma once

#include "QmlAbstractModel.h"

#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The radio types the remote box can drive; the same text is shown and stored.
class RadioTypesModel : public QmlAbstractModel
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit RadioTypesModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // The row of that type; -1 when the list does not hold it.
    int indexOf(const QString &value) const override;

public slots:
    void setTypes(const QStringList &types);

private:
    QStringList m_types;
};

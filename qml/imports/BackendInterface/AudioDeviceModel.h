#pragma once

#include "AbstractListModel.h"

#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The sound devices of one host API to choose from, for capture or for playback: first the
// "disabled" row (no device), then the devices in the catalogue's order.
class AudioDeviceModel : public AbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool inputDevice READ inputDevice WRITE setInputDevice)
    Q_PROPERTY(QString api READ api WRITE setApi)

public:
    explicit AudioDeviceModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // 0 for the empty name (no device), the row of that device, or -1 when the list does not
    // hold it.
    int indexOf(const QString &name) const override;

    bool inputDevice() const { return m_inputDevice; }

    // Capture devices when true, playback devices when false; refreshes the list.
    void setInputDevice(bool input);

    QString api() const { return m_api; }

    // The host API whose devices are listed; a new one clears the mark and refreshes the list.
    void setApi(const QString &api);

public slots:
    // Takes the devices from the sound device catalogue again; while the catalogue is still
    // being filled at start-up, once it is done.
    void refresh();

private:
    void fill();

    bool m_inputDevice = false;
    QString m_api;
    QStringList m_names;
};

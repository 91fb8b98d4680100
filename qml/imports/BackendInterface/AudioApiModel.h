#pragma once

#include "AbstractListModel.h"
#include "AudioApi.h"

#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The sound drivers (PortAudio's host APIs) to choose from: first the "off" row, shown as
// "disabled", then every host API that has a usable device, and JACK's while a JACK server runs.
class AudioApiModel : public AbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool forVirtual READ forVirtual WRITE setForVirtual NOTIFY forVirtualChanged)

public:
    // The value of the first row: no sound for that stream.
    static constexpr const char *offValue = AudioApi::offApiName;

    explicit AudioApiModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // The row of that host API; 0 (the "off" row) when the list does not hold it.
    int indexOf(const QString &name) const override;

    bool forVirtual() const { return m_forVirtual; }

    // Whether the list is for the virtual audio cable. Takes effect with the next refresh().
    void setForVirtual(bool forVirtual);

    // The host APIs a list offers out of those given, in alphabetical order, so that a refresh
    // never moves an entry that stays. The virtual cable is never offered ASIO.
    static QStringList offered(const QStringList &hostApis, bool forVirtual);

public slots:
    // Takes the host APIs from the sound device catalogue again; while the catalogue is still
    // being filled at start-up, once it is done.
    void refresh();

signals:
    void forVirtualChanged();

private:
    void fill();

    QStringList m_names;
    bool m_forVirtual = false;
};

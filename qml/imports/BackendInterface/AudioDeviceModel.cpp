/*
 * Lists the capture or playback devices of one host API after a "disabled" row whose value is the
 * empty name. The setters go through refresh(), which waits for the catalogue, and fill() resets
 * the views only when the names differ.
 */
#include "AudioDeviceModel.h"

#include "AudioApi.h"

AudioDeviceModel::AudioDeviceModel(QObject *parent)
    : AbstractListModel(parent)
{}

int AudioDeviceModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_names.size()) + 1;
}

QVariant AudioDeviceModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    if (row < 0 || row > m_names.size() || (role != Text && role != Value))
        return {};
    if (row == 0)
        return role == Text ? tr("disabled") : QString();
    const QString &name = m_names.at(row - 1);
    return role == Text ? marked(row, name) : name;
}

int AudioDeviceModel::indexOf(const QString &name) const
{
    if (name.isEmpty())
        return 0;
    const qsizetype position = m_names.indexOf(name);
    // An absent device gives -1, meaning no row at all, unlike the empty name's row 0; a device at
    // position 0 is row 1.
    return position < 0 ? -1 : static_cast<int>(position) + 1;
}

void AudioDeviceModel::setInputDevice(bool input)
{
    m_inputDevice = input;
    refresh();
}

void AudioDeviceModel::setApi(const QString &api)
{
    if (api == m_api)
        return;
    m_api = api;
    // The old mark belongs to the other API's list, so it is dropped before the new names arrive.
    setCurrent(-1);
    refresh();
}

void AudioDeviceModel::refresh()
{
    AudioApi::instance()->whenLoaded(this, [this] { fill(); });
}

void AudioDeviceModel::fill()
{
    const AudioApi *catalogue = AudioApi::instance();
    QStringList names;
    for (const AudioDeviceInfo &device : m_inputDevice ? catalogue->inputs() : catalogue->outputs()) {
        if (device.api() == m_api)
            names.append(device.name());
    }
    if (names == m_names)
        return;
    // Rows come and go: the views must drop the rows they hold.
    beginResetModel();
    m_names = names;
    endResetModel();
}

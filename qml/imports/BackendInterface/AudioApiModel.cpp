/*
 * Lists the host APIs of the sound device catalogue after a fixed first row that stands for no
 * sound. refresh() defers fill() until the catalogue has loaded, and fill() resets the views only
 * when the filtered, sorted names differ.
 */
#include "AudioApiModel.h"

#include "AudioApi.h"

AudioApiModel::AudioApiModel(QObject *parent)
    : AbstractListModel(parent)
{
    refresh();
}

int AudioApiModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_names.size()) + 1;
}

QVariant AudioApiModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    // The row count includes the off row, so row == m_names.size() still names the last API.
    if (row < 0 || row > m_names.size() || (role != Text && role != Value))
        return {};
    if (row == 0)
        return role == Text ? tr("disabled") : QString::fromLatin1(offValue);
    const QString &name = m_names.at(row - 1);
    return role == Text ? marked(row, name) : name;
}

int AudioApiModel::indexOf(const QString &name) const
{
    // An absent name gives -1 from indexOf, so the +1 lands on row 0, the off row; a name at
    // position 2 becomes row 3.
    return static_cast<int>(m_names.indexOf(name)) + 1;
}

void AudioApiModel::setForVirtual(bool forVirtual)
{
    if (m_forVirtual == forVirtual)
        return;
    m_forVirtual = forVirtual;
    emit forVirtualChanged();
}

QStringList AudioApiModel::offered(const QStringList &hostApis, bool forVirtual)
{
    QStringList names = hostApis;
    names.removeDuplicates();
    if (forVirtual)
        names.removeAll(QStringLiteral("ASIO"));
    names.sort(Qt::CaseSensitive);
    return names;
}

void AudioApiModel::refresh()
{
    AudioApi::instance()->whenLoaded(this, [this] { fill(); });
}

void AudioApiModel::fill()
{
    const QStringList names = offered(AudioApi::instance()->hostApis(), m_forVirtual);
    if (names == m_names)
        return;
    // Rows come and go: the views must drop the rows they hold.
    beginResetModel();
    m_names = names;
    endResetModel();
}

/*
 * Builds, orders and prints the (device name, host API) pair that keys the audio catalogue's maps.
 * Ordering and equality compare both strings exactly, so two names that differ only in case are
 * two devices.
 */
#include "AudioDeviceInfo.h"

AudioDeviceInfo::AudioDeviceInfo(const QString &name, const QString &api)
    : m_name(name)
    , m_api(api)
{}

AudioDeviceInfo::AudioDeviceInfo(const char *name, const char *api)
    : m_name(name ? QString::fromUtf8(name) : QString())
    , m_api(api ? QString::fromUtf8(api) : QString())
{}

QString AudioDeviceInfo::toString() const
{
    return QString("%1 {%2}").arg(m_name, m_api);
}

bool AudioDeviceInfo::operator<(const AudioDeviceInfo &other) const
{
    // The API decides first: ("pulse", "ALSA") sorts before ("default", "JACK Audio Connection
    // Kit") whatever the names are.
    const int byApi = QString::compare(m_api, other.m_api, Qt::CaseSensitive);
    if (byApi != 0)
        return byApi < 0;
    return QString::compare(m_name, other.m_name, Qt::CaseSensitive) < 0;
}

bool AudioDeviceInfo::operator==(const AudioDeviceInfo &other) const
{
    return m_name == other.m_name && m_api == other.m_api;
}

std::ostream &operator<<(std::ostream &out, const AudioDeviceInfo &info)
{
    return out << "{name: '" << info.name().toStdString() << "' api: '" << info.api().toStdString() << "'";
}

std::wostream &operator<<(std::wostream &out, const AudioDeviceInfo &info)
{
    return out << L"{name: '" << info.name().toStdWString() << L"' api: '" << info.api().toStdWString()
               << L"'";
}

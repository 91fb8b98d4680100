#pragma once

#include <QMetaType>
#include <QString>

#include <ostream>

// The pair (device name, host API name) that identifies a sound device.
class AudioDeviceInfo
{
public:
    AudioDeviceInfo() = default;
    AudioDeviceInfo(const QString &name, const QString &api);
    // Both read as UTF-8; a null pointer gives an empty string.
    AudioDeviceInfo(const char *name, const char *api);

    const QString &name() const { return m_name; }

    const QString &api() const { return m_api; }

    // "name {api}"
    QString toString() const;

    // By api first, then by name; both case-sensitive.
    bool operator<(const AudioDeviceInfo &other) const;
    bool operator==(const AudioDeviceInfo &other) const;

    bool operator!=(const AudioDeviceInfo &other) const { return !(*this == other); }

private:
    QString m_name;
    QString m_api;
};

// "{name: '<name>' api: '<api>'" (the brace stays open).
std::ostream &operator<<(std::ostream &out, const AudioDeviceInfo &info);
std::wostream &operator<<(std::wostream &out, const AudioDeviceInfo &info);

Q_DECLARE_METATYPE(AudioDeviceInfo)

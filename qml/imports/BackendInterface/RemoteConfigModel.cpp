/*
 * Mirrors the remote box's settings for the panel. The setters store a changed value and send it
 * to the box as a task; handleTask takes the box's reports and list offers, stores them and
 * notifies the panel. The choice lists for serial ports, serial parameters, sound devices and
 * radio types are filled from the box's string lists, while the RTS and DTR lists are built here
 * and rebuilt when the language changes. Power-off, reboot and reset go to the server app rather
 * than to the remote settings.
 */
#include "RemoteConfigModel.h"

#include "LanguageChangeWatcher.h"

#include <log4cplus/loggingmacros.h>

using Protocol::CommandsRemoteSettings;
using Protocol::Destination;

namespace {

// One overload per field type lets change() call onWire(field) for any field; QVariant, int and
// bool pass through as they are.
QVariant onWire(const QVariant &value)
{
    return value;
}

QVariant onWire(int value)
{
    return value;
}

QVariant onWire(bool value)
{
    return value;
}

// The enumeration goes out as its int, which handleTask casts back for Rts and Dtr.
QVariant onWire(RemoteConfigModel::RS_Control value)
{
    return static_cast<int>(value);
}

// Built anew on each call so tr() gives the current language's texts; the values are the
// RS_Control roles sent for RTS and DTR.
QList<RemoteItem> lineRoles()
{
    return {{QObject::tr("Disabled"), RemoteConfigModel::Disable},
            {QObject::tr("PTT"), RemoteConfigModel::PTT},
            {QObject::tr("CW"), RemoteConfigModel::CW}};
}

} // namespace

RemoteConfigModel::RemoteConfigModel(QObject *parent)
    : QObject(parent)
    , m_defaultValue(QStringLiteral("IS_DEFAULT"))
    , m_logger(log4cplus::Logger::getInstance("RemoteConfig"))
{
    m_radioTypesModel.setObjectName(QStringLiteral("RadioTypes"));
    // Filled before the watcher exists, so the two lists have texts from the start.
    translateLineRoles();
    // The panel's language is chosen after the panel loads, and may change at any time.
    new LanguageChangeWatcher(this, [this] { translateLineRoles(); });
}

void RemoteConfigModel::translateLineRoles()
{
    m_rtsModel.replaceItems(lineRoles());
    m_dtrModel.replaceItems(lineRoles());
}

// Comparing first means a setter called with the value the box just reported, as a bound control
// may do after handleTask, sends nothing back. It sends the stored field through onWire and emits
// no changed signal: the panel already holds the value it set.
template<typename T>
void RemoteConfigModel::change(T &field, const T &value, CommandsRemoteSettings command)
{
    if (field == value)
        return;
    field = value;
    emit sendTask(std::make_shared<Task>(Destination::RemoteSettings, command, onWire(field)));
}

void RemoteConfigModel::setRadioType(const QVariant &radioType)
{
    LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO << " " << radioType.toString().toStdString());
    change(m_radioType, radioType, CommandsRemoteSettings::RadioType);
}

void RemoteConfigModel::setRemPinTimeOn(int seconds)
{
    change(m_remPinUpTimeOn, seconds, CommandsRemoteSettings::RemPinTimeOn);
}

void RemoteConfigModel::setTimeoutPowerOff(int minutes)
{
    change(m_timeoutPowerOff, minutes, CommandsRemoteSettings::TimeoutPowerOff);
}

void RemoteConfigModel::setCwLeadTime(int milliseconds)
{
    change(m_cwLeadTime, milliseconds, CommandsRemoteSettings::CwLeadTime);
}

void RemoteConfigModel::setCwTailTime(int milliseconds)
{
    change(m_cwTailTime, milliseconds, CommandsRemoteSettings::CwTailTime);
}

void RemoteConfigModel::setAudioBufLen(int frames)
{
    change(m_audioBufLen, frames, CommandsRemoteSettings::AudioBufLen);
}

void RemoteConfigModel::setPttByCat(bool pttByCat)
{
    change(m_pttByCat, pttByCat, CommandsRemoteSettings::PttByCat);
}

void RemoteConfigModel::setSendAudioWhenTx(bool send)
{
    change(m_sendAudioWhenTx, send, CommandsRemoteSettings::SendAudioWhenTx);
}

void RemoteConfigModel::setTtyPort(const QVariant &port)
{
    change(m_ttyPort, port, CommandsRemoteSettings::TtyPort);
}

void RemoteConfigModel::setTtySpeed(const QVariant &speed)
{
    change(m_ttySpeed, speed, CommandsRemoteSettings::TtySpeed);
}

void RemoteConfigModel::setTtyBits(const QVariant &bits)
{
    change(m_ttyBits, bits, CommandsRemoteSettings::TtyBits);
}

void RemoteConfigModel::setTtyParity(const QVariant &parity)
{
    change(m_ttyParity, parity, CommandsRemoteSettings::TtyParity);
}

void RemoteConfigModel::setTtyStopBits(const QVariant &stopBits)
{
    change(m_ttyStopBits, stopBits, CommandsRemoteSettings::TtyStopBits);
}

void RemoteConfigModel::setSoundIn(const QVariant &device)
{
    static const log4cplus::Logger modelLogger = log4cplus::Logger::getInstance("RMODEL");
    LOG4CPLUS_DEBUG(modelLogger, Q_FUNC_INFO << " Sound in " << device.toString().toStdString());
    change(m_soundIn, device, CommandsRemoteSettings::SoundIn);
}

void RemoteConfigModel::setSoundOut(const QVariant &device)
{
    change(m_soundOut, device, CommandsRemoteSettings::SoundOut);
}

void RemoteConfigModel::setRts(RS_Control role)
{
    change(m_rts, role, CommandsRemoteSettings::Rts);
}

void RemoteConfigModel::setDtr(RS_Control role)
{
    change(m_dtr, role, CommandsRemoteSettings::Dtr);
}

void RemoteConfigModel::setCompressAudio(bool compress)
{
    change(m_compressAudio, compress, CommandsRemoteSettings::CompressAudio);
}

void RemoteConfigModel::setRtsInvert(bool invert)
{
    change(m_rtsInvert, invert, CommandsRemoteSettings::RtsInvert);
}

void RemoteConfigModel::setDtrInvert(bool invert)
{
    change(m_dtrInvert, invert, CommandsRemoteSettings::DtrInvert);
}

void RemoteConfigModel::setMtuSize(int mtu)
{
    change(m_mtuSize, mtu, CommandsRemoteSettings::MtuSize);
}

// Unlike the setters above it sends nothing to the box; it only updates the version shown, and
// signals only on a change.
void RemoteConfigModel::setRemoteBoxVersion(const QString &version)
{
    if (m_remoteBoxVersion == version)
        return;
    m_remoteBoxVersion = version;
    emit remoteBoxVersionChanged();
}

void RemoteConfigModel::powerOff()
{
    // Addressed to the server app with no data; no local field changes.
    emit sendTask(std::make_shared<Task>(Destination::Server, Protocol::CommandsToServerApp::PowerOff));
}

void RemoteConfigModel::reboot()
{
    LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO << " Send software rebooot");
    emit sendTask(std::make_shared<Task>(Destination::Server, Protocol::CommandsToServerApp::Reboot));
}

void RemoteConfigModel::reset()
{
    LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO << " Send hardware rebooot");
    emit sendTask(std::make_shared<Task>(Destination::Server, Protocol::CommandsToServerApp::Reset));
}

// Each entry is both the shown text and the value, so the stored setting is the text the operator
// picked. An empty list empties the model.
void RemoteConfigModel::fillList(RemoteItemModel &model, const QVariant &value)
{
    QList<RemoteItem> items;
    const QStringList entries = value.toStringList();
    items.reserve(entries.size());
    for (const QString &entry : entries)
        items.append({entry, entry});
    model.replaceItems(std::move(items));
}

// Null tasks are ignored. The command is read as a remote-settings command, and commands without a
// case below change nothing. Each report overwrites its field and emits its changed signal even
// when the value is the same, and nothing is sent back to the box.
void RemoteConfigModel::handleTask(TaskPtr task)
{
    if (!task)
        return;
    const QVariant &value = task->data();
    switch (task->commandAs<CommandsRemoteSettings>()) {
    case CommandsRemoteSettings::Version:
        // Set directly and always signalled, unlike setRemoteBoxVersion, which signals only on a
        // change.
        m_remoteBoxVersion = value.toString();
        emit remoteBoxVersionChanged();
        break;
    case CommandsRemoteSettings::TtyPortList:
        fillList(m_ttyPortModel, value);
        break;
    case CommandsRemoteSettings::TtyStopBitsList:
        fillList(m_ttyStopBitsModel, value);
        break;
    case CommandsRemoteSettings::TtyParityList:
        fillList(m_ttyParityModel, value);
        break;
    case CommandsRemoteSettings::TtyBitsList:
        fillList(m_ttyBitsModel, value);
        break;
    case CommandsRemoteSettings::TtySpeedList:
        fillList(m_ttySpeedModel, value);
        break;
    case CommandsRemoteSettings::TtyPort:
        // Selections are stored as the QVariant received, whether or not the current list holds
        // them.
        m_ttyPort = value;
        emit ttyPortChanged();
        break;
    case CommandsRemoteSettings::TtyStopBits:
        m_ttyStopBits = value;
        emit ttyStopBitsChanged();
        break;
    case CommandsRemoteSettings::TtyParity:
        m_ttyParity = value;
        emit ttyParityChanged();
        break;
    case CommandsRemoteSettings::TtyBits:
        m_ttyBits = value;
        emit ttyBitsChanged();
        break;
    case CommandsRemoteSettings::TtySpeed:
        m_ttySpeed = value;
        emit ttySpeedChanged();
        break;
    case CommandsRemoteSettings::TimeoutPowerOff:
        // A value that does not convert to a number becomes 0.
        m_timeoutPowerOff = value.toInt();
        emit timeoutPowerOffChanged();
        break;
    case CommandsRemoteSettings::SoundInList:
        fillList(m_soundInModel, value);
        break;
    case CommandsRemoteSettings::SoundOutList:
        fillList(m_soundOutModel, value);
        break;
    case CommandsRemoteSettings::SoundIn:
        m_soundIn = value;
        emit soundInChanged();
        break;
    case CommandsRemoteSettings::SoundOut:
        m_soundOut = value;
        emit soundOutChanged();
        break;
    case CommandsRemoteSettings::PttByCat:
        m_pttByCat = value.toBool();
        emit pttByCatChanged();
        break;
    case CommandsRemoteSettings::Rts:
        // The box's int becomes an RS_Control again, the reverse of onWire.
        m_rts = static_cast<RS_Control>(value.toInt());
        emit rtsChanged();
        break;
    case CommandsRemoteSettings::Dtr:
        m_dtr = static_cast<RS_Control>(value.toInt());
        emit dtrChanged();
        break;
    case CommandsRemoteSettings::RadioTypeList:
        for (const QString &rig : value.toStringList())
            LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO << " Available rig: " << rig.toStdString());
        // Radio types land in their own model, which RadioTypesModel's indexOf searches for the
        // stored type.
        fillList(m_radioTypesModel, value);
        break;
    case CommandsRemoteSettings::RadioType:
        m_radioType = value;
        LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO << " Changed radio type to " << value.toString().toStdString());
        emit radioTypeChanged();
        break;
    case CommandsRemoteSettings::RemPinTimeOn:
        m_remPinUpTimeOn = value.toInt();
        emit remPinTimeOnChanged();
        break;
    case CommandsRemoteSettings::SendAudioWhenTx:
        m_sendAudioWhenTx = value.toBool();
        emit sendAudioWhenTxChanged();
        break;
    case CommandsRemoteSettings::CwLeadTime:
        m_cwLeadTime = value.toInt();
        emit cwLeadTimeChanged();
        break;
    case CommandsRemoteSettings::CwTailTime:
        m_cwTailTime = value.toInt();
        emit cwTailTimeChanged();
        break;
    case CommandsRemoteSettings::AudioBufLen:
        m_audioBufLen = value.toInt();
        emit audioBufLenChanged();
        break;
    case CommandsRemoteSettings::CompressAudio:
        m_compressAudio = value.toBool();
        // This signal and mtuSizeChanged carry the new value; the other changed signals carry
        // none.
        emit compressAudioChanged(m_compressAudio);
        break;
    case CommandsRemoteSettings::MtuSize:
        m_mtuSize = value.toInt();
        emit mtuSizeChanged(m_mtuSize);
        break;
    case CommandsRemoteSettings::RtsInvert:
        m_rtsInvert = value.toBool();
        emit rtsInvertChanged();
        break;
    case CommandsRemoteSettings::DtrInvert:
        m_dtrInvert = value.toBool();
        emit dtrInvertChanged();
        break;
    }
}

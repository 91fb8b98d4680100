#include "SimWire.h"

#include "VariantCodec.h"

#include <QStringList>

namespace SimWire {

namespace {

const char *destinationName(Protocol::Destination destination)
{
    switch (destination) {
    case Protocol::Destination::Client:
        return "Client";
    case Protocol::Destination::Server:
        return "Server";
    case Protocol::Destination::AntennaSwitcher:
        return "AntennaSwitcher";
    case Protocol::Destination::RemoteSettings:
        return "RemoteSettings";
    case Protocol::Destination::Cwx:
        return "Cwx";
    case Protocol::Destination::RadioSettings:
        return "RadioSettings";
    case Protocol::Destination::RadioMeasurement:
        return "RadioMeasurement";
    case Protocol::Destination::Pins:
        return "Pins";
    case Protocol::Destination::User:
        return "User";
    }
    return nullptr;
}

const char *commandName(Protocol::Destination destination, uint32_t command)
{
    using namespace Protocol;
    switch (destination) {
    case Destination::Client:
        switch (static_cast<CommandsToClient>(command)) {
        case CommandsToClient::AuthState:
            return "AuthState";
        case CommandsToClient::RadioBusy:
            return "RadioBusy";
        case CommandsToClient::Logs:
            return "Logs";
        case CommandsToClient::ControlMessage:
            return "ControlMessage";
        }
        break;
    case Destination::Server:
        switch (static_cast<CommandsToServerApp>(command)) {
        case CommandsToServerApp::PowerOff:
            return "PowerOff";
        case CommandsToServerApp::Reset:
            return "Reset";
        case CommandsToServerApp::Reboot:
            return "Reboot";
        case CommandsToServerApp::Login:
            return "Login";
        case CommandsToServerApp::GetLogs:
            return "GetLogs";
        }
        break;
    case Destination::AntennaSwitcher:
        switch (static_cast<CommandsAntennaSwitcher>(command)) {
        case CommandsAntennaSwitcher::Antenna:
            return "Antenna";
        case CommandsAntennaSwitcher::AutoMode:
            return "AutoMode";
        }
        break;
    case Destination::RemoteSettings:
        switch (static_cast<CommandsRemoteSettings>(command)) {
        case CommandsRemoteSettings::Version:
            return "Version";
        case CommandsRemoteSettings::TtyPortList:
            return "TtyPortList";
        case CommandsRemoteSettings::TtyStopBitsList:
            return "TtyStopBitsList";
        case CommandsRemoteSettings::TtyParityList:
            return "TtyParityList";
        case CommandsRemoteSettings::TtyBitsList:
            return "TtyBitsList";
        case CommandsRemoteSettings::TtySpeedList:
            return "TtySpeedList";
        case CommandsRemoteSettings::TtyPort:
            return "TtyPort";
        case CommandsRemoteSettings::TtyStopBits:
            return "TtyStopBits";
        case CommandsRemoteSettings::TtyParity:
            return "TtyParity";
        case CommandsRemoteSettings::TtyBits:
            return "TtyBits";
        case CommandsRemoteSettings::TtySpeed:
            return "TtySpeed";
        case CommandsRemoteSettings::TimeoutPowerOff:
            return "TimeoutPowerOff";
        case CommandsRemoteSettings::SoundInList:
            return "SoundInList";
        case CommandsRemoteSettings::SoundOutList:
            return "SoundOutList";
        case CommandsRemoteSettings::SoundIn:
            return "SoundIn";
        case CommandsRemoteSettings::SoundOut:
            return "SoundOut";
        case CommandsRemoteSettings::PttByCat:
            return "PttByCat";
        case CommandsRemoteSettings::Rts:
            return "Rts";
        case CommandsRemoteSettings::Dtr:
            return "Dtr";
        case CommandsRemoteSettings::RadioTypeList:
            return "RadioTypeList";
        case CommandsRemoteSettings::RadioType:
            return "RadioType";
        case CommandsRemoteSettings::RemPinTimeOn:
            return "RemPinTimeOn";
        case CommandsRemoteSettings::SendAudioWhenTx:
            return "SendAudioWhenTx";
        case CommandsRemoteSettings::CwLeadTime:
            return "CwLeadTime";
        case CommandsRemoteSettings::CwTailTime:
            return "CwTailTime";
        case CommandsRemoteSettings::AudioBufLen:
            return "AudioBufLen";
        case CommandsRemoteSettings::CompressAudio:
            return "CompressAudio";
        case CommandsRemoteSettings::MtuSize:
            return "MtuSize";
        case CommandsRemoteSettings::RtsInvert:
            return "RtsInvert";
        case CommandsRemoteSettings::DtrInvert:
            return "DtrInvert";
        }
        break;
    case Destination::Cwx:
        switch (static_cast<CommandsCWX>(command)) {
        case CommandsCWX::Wpm:
            return "Wpm";
        case CommandsCWX::StopClearBuffer:
            return "StopClearBuffer";
        case CommandsCWX::Text:
            return "Text";
        case CommandsCWX::SequenceDashDot:
            return "SequenceDashDot";
        case CommandsCWX::IambicBufferTime:
            return "IambicBufferTime";
        case CommandsCWX::IambicPttLatency:
            return "IambicPttLatency";
        }
        break;
    case Destination::RadioSettings:
        switch (static_cast<CommandsRadioSettings>(command)) {
        case CommandsRadioSettings::Tx:
            return "Tx";
        case CommandsRadioSettings::FreqVfoA:
            return "FreqVfoA";
        case CommandsRadioSettings::FreqVfoB:
            return "FreqVfoB";
        case CommandsRadioSettings::Modulation:
            return "Modulation";
        case CommandsRadioSettings::ModulationVfoB:
            return "ModulationVfoB";
        case CommandsRadioSettings::Att:
            return "Att";
        case CommandsRadioSettings::Pre:
            return "Pre";
        case CommandsRadioSettings::Split:
            return "Split";
        case CommandsRadioSettings::Band:
            return "Band";
        case CommandsRadioSettings::TurnOn:
            return "TurnOn";
        case CommandsRadioSettings::TurnOff:
            return "TurnOff";
        case CommandsRadioSettings::Ab:
            return "Ab";
        case CommandsRadioSettings::ATob:
            return "ATob";
        }
        break;
    case Destination::RadioMeasurement:
        switch (static_cast<CommandsRadioMeasurement>(command)) {
        case CommandsRadioMeasurement::Power:
            return "Power";
        case CommandsRadioMeasurement::Swr:
            return "Swr";
        }
        break;
    default:
        break;
    }
    return nullptr;
}

QString valueText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return QStringLiteral("-");
    case QMetaType::QByteArray:
        return QStringLiteral("<%1 bytes>").arg(value.toByteArray().size());
    case QMetaType::QString:
        return QLatin1Char('"') + value.toString() + QLatin1Char('"');
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QStringList parts;
        for (const QVariant &item : value.toList())
            parts.append(valueText(item));
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    default:
        return value.toString();
    }
}

} // namespace

namespace {

void packValue(msgpack::packer<msgpack::sbuffer> &packer, const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        packer.pack_bin(static_cast<uint32_t>(bytes.size()));
        packer.pack_bin_body(bytes.constData(), static_cast<uint32_t>(bytes.size()));
        break;
    }
    case QMetaType::Double:
    case QMetaType::Float:
        packer.pack_double(value.toDouble());
        break;
    case QMetaType::QVariantList: {
        const QVariantList items = value.toList();
        packer.pack_array(static_cast<uint32_t>(items.size()));
        for (const QVariant &item : items)
            packValue(packer, item);
        break;
    }
    default:
        VariantCodec::pack(packer, value);
        break;
    }
}

} // namespace

QByteArray encode(const Task &task)
{
    msgpack::sbuffer buffer(32);
    msgpack::packer<msgpack::sbuffer> packer(buffer);
    packer.pack_array(3);
    packer.pack_uint32(static_cast<uint32_t>(task.destination()));
    packer.pack_uint32(task.command());
    packValue(packer, task.data());
    return QByteArray(buffer.data(), static_cast<qsizetype>(buffer.size()));
}

QVariant normalize(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::ULongLong:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
        return value.toInt();
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QVariantList: {
        QStringList texts;
        for (const QVariant &item : value.toList())
            texts.append(item.toString());
        return texts;
    }
    default:
        return value;
    }
}

QString describe(const Task &task)
{
    const char *destination = destinationName(task.destination());
    const char *command = commandName(task.destination(), task.command());
    QString line = destination ? QString::fromLatin1(destination)
                               : QString::number(static_cast<uint32_t>(task.destination()));
    line += QLatin1Char('.');
    line += command ? QString::fromLatin1(command) : QString::number(task.command());

    QVariant data = task.data();
    if (task.destination() == Protocol::Destination::Server
        && task.command() == static_cast<uint32_t>(Protocol::CommandsToServerApp::Login)) {
        QVariantList credentials = data.toList();
        if (credentials.size() > 1)
            credentials[1] = QStringLiteral("***");
        data = credentials;
    }
    return line + QLatin1Char(' ') + valueText(data);
}

} // namespace SimWire

/*
 * Turns control-channel numbers into enumerator names for log lines. commandName first picks the
 * destination's command enum, then the command. Any number that is not a listed enumerator gives
 * nullptr, so a caller must check before printing or building a string. Otherwise the result is a
 * string literal with static storage, which the caller never frees.
 */
#include "ProtocolNames.h"

namespace Protocol {

// The switch names every Destination enumerator, but a value cast from the wire may still lie
// outside them.
const char *destinationName(Destination destination)
{
    switch (destination) {
    case Destination::Client:
        return "Client";
    case Destination::Server:
        return "Server";
    case Destination::AntennaSwitcher:
        return "AntennaSwitcher";
    case Destination::RemoteSettings:
        return "RemoteSettings";
    case Destination::Cwx:
        return "Cwx";
    case Destination::RadioSettings:
        return "RadioSettings";
    case Destination::RadioMeasurement:
        return "RadioMeasurement";
    case Destination::Pins:
        return "Pins";
    case Destination::User:
        return "User";
    }
    // Reached for any destination number other than 1 to 9.
    return nullptr;
}

// The same number means different commands per destination: 1 is "AuthState" for Client but
// "PowerOff" for Server.
const char *commandName(Destination destination, uint32_t command)
{
    switch (destination) {
    case Destination::Client:
        // Casting any number to the enum is allowed because the enum has a fixed underlying type;
        // a number without a case falls through to the break.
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
        // Each break leads to the final nullptr, so an unknown command gives no name rather than
        // another destination's.
        break;
    case Destination::Server:
        // Example: command 6 gives "GetLogs", while 5 matches no case and gives nullptr.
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
        // The antenna switcher has only commands 1 and 2.
        case CommandsAntennaSwitcher::Antenna:
            return "Antenna";
        case CommandsAntennaSwitcher::AutoMode:
            return "AutoMode";
        }
        break;
    case Destination::RemoteSettings:
        switch (static_cast<CommandsRemoteSettings>(command)) {
        // Version is 0, so a zeroed command field reads as Version here.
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
        // Numbers 22, 24 and 25 have no case and give nullptr.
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
        // CWX commands run from 1 to 6 without gaps.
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
        // Tx is 0 and the radio commands jump to 10 and 20, so numbers 5 to 9 give nullptr.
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
        // Only 2 and 5 are named for measurements.
        switch (static_cast<CommandsRadioMeasurement>(command)) {
        case CommandsRadioMeasurement::Power:
            return "Power";
        case CommandsRadioMeasurement::Swr:
            return "Swr";
        }
        break;
    // Pins and User have no command enum, so every command to them gives nullptr, as does any
    // unknown destination.
    default:
        break;
    }
    // Shared end for unknown destinations and unknown commands alike.
    return nullptr;
}

} // namespace Protocol

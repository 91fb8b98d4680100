/*
 * Numbers each destination of a control-channel task and, for each destination, its commands. The
 * values travel as 32-bit unsigned numbers, so changing one changes what the peer reads.
 */
#pragma once

#include <cstdint>

// Wire numbers of the control channel: who a task is for and what it asks.
namespace Protocol {

// Command numbers repeat across destinations, so a command is known only together with its
// destination.
enum class Destination : uint32_t {
    Client = 1,
    Server = 2,
    AntennaSwitcher = 3,
    RemoteSettings = 4,
    Cwx = 5,
    RadioSettings = 6,
    RadioMeasurement = 7,
    Pins = 8,
    User = 9,
};

enum class CommandsToClient : uint32_t {
    AuthState = 1,
    RadioBusy = 2,
    Logs = 3,
    ControlMessage = 4,
};

enum class CommandsToServerApp : uint32_t {
    PowerOff = 1,
    Reset = 2,
    Reboot = 3,
    Login = 4,
    // No command 5 is listed here.
    GetLogs = 6,
};

enum class CommandsAntennaSwitcher : uint32_t {
    Antenna = 1,
    AutoMode = 2,
};

enum class CommandsRemoteSettings : uint32_t {
    Version = 0,
    TtyPortList = 2,
    TtyStopBitsList = 3,
    TtyParityList = 4,
    TtyBitsList = 5,
    TtySpeedList = 6,
    TtyPort = 7,
    TtyStopBits = 8,
    TtyParity = 9,
    TtyBits = 10,
    TtySpeed = 11,
    TimeoutPowerOff = 12,
    SoundInList = 13,
    SoundOutList = 14,
    SoundIn = 15,
    SoundOut = 16,
    PttByCat = 17,
    Rts = 18,
    Dtr = 19,
    RadioTypeList = 20,
    RadioType = 21,
    // The numbering has holes (1, 22, 24 and 25 are absent); each value stands as written, not by
    // position.
    RemPinTimeOn = 23,
    SendAudioWhenTx = 26,
    CwLeadTime = 27,
    CwTailTime = 28,
    AudioBufLen = 29,
    CompressAudio = 30,
    MtuSize = 31,
    RtsInvert = 32,
    DtrInvert = 33,
};

enum class CommandsCWX : uint32_t {
    Wpm = 1,
    StopClearBuffer = 2,
    Text = 3,
    SequenceDashDot = 4,
    IambicBufferTime = 5,
    IambicPttLatency = 6,
};

enum class CommandsRadioSettings : uint32_t {
    Tx = 0,
    FreqVfoA = 1,
    FreqVfoB = 2,
    Modulation = 3,
    ModulationVfoB = 4,
    // The values jump from 4 to 10, and from 11 to 20.
    Att = 10,
    Pre = 11,
    Split = 20,
    Band = 21,
    TurnOn = 23,
    TurnOff = 24,
    Ab = 25,
    ATob = 26,
};

enum class CommandsRadioMeasurement : uint32_t {
    Power = 2,
    Swr = 5,
};

} // namespace Protocol

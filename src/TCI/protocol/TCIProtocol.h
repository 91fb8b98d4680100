#pragma once

#include "RadioInterface.h"

#include <QString>
#include <QStringList>
#include <QStringView>

// The text side of TCI: the command vocabulary, one command as a value, its wire form and the
// builders of the commands the server sends. No sockets here.
namespace TCI {

enum class CommandId : int {
    Unknown = 0,
    VfoLimits = 1,
    IfLimits = 2,
    TrxCount = 3,
    ChannelCount = 4,
    Device = 5,
    ReceiveOnly = 6,
    ModulationsList = 7,
    Protocol = 8,
    Ready = 9,
    Start = 10,
    Stop = 11,
    SplitEnable = 12,
    RxEnable = 13,
    RxSensorsEnable = 14,
    TxSensorsEnable = 15,
    Trx = 16,
    Vfo = 17,
    AudioStart = 18,
    AudioStop = 19,
    Modulation = 20,
    Drive = 21,
    AudioSampleRate = 22,
    AudioStreamSampleType = 23,
    AudioStreamChannels = 24,
    AudioStreamSamples = 25,
};

// The id whose wire name is `name` in any case (the protocol ignores the case of letters),
// untrimmed; Unknown for any other.
CommandId commandIdFromName(QStringView name);

struct Command
{
    CommandId id = CommandId::Unknown;
    QStringList args;

    bool isValid() const { return id != CommandId::Unknown; }

    bool isUnknown() const { return id == CommandId::Unknown; }

    // "name;" or "name:arg1,arg2;".
    QString encode() const;
    // For the log: "TCICommand(name, args: QList{arg1; arg2; })".
    QString toString() const;

    // Arguments as the server reads them: a missing one is empty; an integer that does not parse
    // or fit 32 bits is 0; a boolean is true only when it is exactly "true".
    QString text(qsizetype index) const;
    int integer(qsizetype index) const;
    float real(qsizetype index) const;
    bool boolean(qsizetype index) const;

    // Whether the command carries at least `count` arguments (a read form carries fewer).
    bool hasArguments(qsizetype count) const { return args.size() >= count; }
};

} // namespace TCI

// The wire name of a command id; "unknown" (with a warning) for a value outside the vocabulary.
QString tciCommandName(TCI::CommandId id);
QString tciBooleanName(bool value);
// "am", "lsb", "usb", "cw", "fm", "nfm"; "unknown" for anything else.
QString modulationName(RadioInterface::Modulation modulation);
// Every modulation the radio has, by its wire name.
QStringList modulationNames();
// The reverse, ignoring case; UNKN for names outside the list.
RadioInterface::Modulation modulationFromName(const QString &name);

TCI::Command makeVfoLimitsCommand(long min, long max);
TCI::Command makeIfLimitsCommand(int limit);
TCI::Command makeTrxCountCommand(int count);
TCI::Command makeChannelCountCommand(int count);
TCI::Command makeDeviceCommand(const QString &device);
TCI::Command makeReceiveOnlyCommand(bool receiveOnly);
TCI::Command makeModulationListCommand(const QStringList &modulations);
TCI::Command makeProtocolCommand();
TCI::Command makeReadyCommand();
TCI::Command makeStartCommand();
TCI::Command makeStopCommand();
TCI::Command makeSplitEnableCommand(int trx, bool enabled);
TCI::Command makeRxEnableCommand(int trx, bool enabled);
TCI::Command makeRxSensorsEnable(bool enabled, int interval);
TCI::Command makeTxSensorsEnable(bool enabled, int interval);
TCI::Command makeTrxCommand(int trx, bool tx, const QString &source = {});
TCI::Command makeVfoCommand(int trx, int channel, int freq);
TCI::Command makeAudioStartCommand(int trx);
TCI::Command makeAudioStopCommand(int trx);
TCI::Command makeModulationCommand(int trx, const QString &modulation);
TCI::Command makeDriveCommand(int trx, float value);
TCI::Command makeAudioSampleRateCommand(int rate);
TCI::Command makeAudioStreamSampleTypeCommand(const QString &type);
TCI::Command makeAudioStreamChannelsCommand(int channels);
TCI::Command makeAudioStreamSamplesCommand(int samples);

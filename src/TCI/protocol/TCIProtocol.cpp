/*
 * Maps between TCI commands and their text form. The commandNames table serves both directions:
 * name to id by position in commandIdFromName, and id to name in tciCommandName. Command::encode
 * builds the wire text, and the accessors read a parsed command's arguments with zero or empty
 * defaults. The make functions build each outgoing command from typed values, and the modulation
 * table does the same for modes.
 */
#include "TCIProtocol.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <array>
#include <utility>

namespace {

const log4cplus::Logger &protocolLogger()
{
    // Same logger name as the parser's, so protocol warnings from both files go to one logger.
    static const log4cplus::Logger logger = log4cplus::Logger::getInstance("TCIProtocol");
    return logger;
}

// Wire names, indexed by command id.
constexpr std::array<const char *, 26> commandNames{
        "unknown",
        "vfo_limits",
        "if_limits",
        "trx_count",
        "channels_count",
        "device",
        "receive_only",
        "modulations_list",
        "protocol",
        "ready",
        "start",
        "stop",
        "split_enable",
        "rx_enable",
        "rx_sensors_enable",
        "tx_sensors_enable",
        "trx",
        "vfo",
        "audio_start",
        "audio_stop",
        "modulation",
        "drive",
        "audio_samplerate",
        "audio_stream_sample_type",
        "audio_stream_channels",
        "audio_stream_samples",
};

// The order of these pairs is the order modulationNames lists; a mode absent here, such as UNKN,
// has no wire name.
constexpr std::array<std::pair<RadioInterface::Modulation, const char *>, 6> modulationWireNames{{
        {RadioInterface::AM, "am"},
        {RadioInterface::LSB, "lsb"},
        {RadioInterface::USB, "usb"},
        {RadioInterface::CW, "cw"},
        {RadioInterface::FM, "fm"},
        {RadioInterface::NFM, "nfm"},
}};

TCI::Command command(TCI::CommandId id, QStringList args = {})
{
    return TCI::Command{id, std::move(args)};
}

} // namespace

namespace TCI {

CommandId commandIdFromName(QStringView name)
{
    // The search starts at 1 so no client text is matched to Unknown by name. The position is cast
    // to the id, so the table order must follow the CommandId values. Matching ignores case, so
    // "VFO" gives Vfo.
    for (std::size_t id = 1; id < commandNames.size(); ++id) {
        if (name.compare(QLatin1String(commandNames[id]), Qt::CaseInsensitive) == 0)
            return static_cast<CommandId>(id);
    }
    return CommandId::Unknown;
}

QString Command::encode() const
{
    QString wire = tciCommandName(id);
    // Arguments follow a colon, comma-separated, and every command ends in ';'. vfo with 0, 0,
    // 7074000 encodes as "vfo:0,0,7074000;", and ready as "ready;".
    if (!args.isEmpty())
        wire += QLatin1Char(':') + args.join(QLatin1Char(','));
    return wire + QLatin1Char(';');
}

QString Command::toString() const
{
    // Log form only: each argument is followed by "; ", so the text is not the wire form.
    QString text = QStringLiteral("TCICommand(") + tciCommandName(id) + QStringLiteral(", args: QList{");
    for (const QString &arg : args)
        text += arg + QStringLiteral("; ");
    return text + QStringLiteral("})");
}

QString Command::text(qsizetype index) const
{
    // A missing argument reads as empty text, so the typed accessors below fall back to their
    // defaults.
    return index < args.size() ? args.at(index) : QString();
}

int Command::integer(qsizetype index) const
{
    bool ok = false;
    // Base 10 and whole numbers only: "7074000" gives 7074000, while "7.1", "" or a missing
    // argument give 0.
    const int value = text(index).toInt(&ok, 10);
    return ok ? value : 0;
}

float Command::real(qsizetype index) const
{
    bool ok = false;
    // Unparsable or missing text gives 0, so an absent value reads as 0.
    const float value = text(index).toFloat(&ok);
    return ok ? value : 0.0f;
}

bool Command::boolean(qsizetype index) const
{
    // Only the exact lowercase "true" counts: "True" or "1" read as false.
    return text(index) == QLatin1String("true");
}

} // namespace TCI

QString tciCommandName(TCI::CommandId id)
{
    const auto index = static_cast<int>(id);
    // An id outside the table, such as one cast from a bad integer, is logged and named unknown
    // instead of being read past the array.
    if (index < 0 || index >= static_cast<int>(commandNames.size())) {
        LOG4CPLUS_WARN(protocolLogger(), "unknown TCI command code: " << index);
        return QStringLiteral("unknown");
    }
    return QLatin1String(commandNames[static_cast<std::size_t>(index)]);
}

QString tciBooleanName(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString modulationName(RadioInterface::Modulation modulation)
{
    for (const auto &[mode, name] : modulationWireNames) {
        if (mode == modulation)
            return QLatin1String(name);
    }
    // A mode without a wire name, such as UNKN, is sent as unknown.
    return QStringLiteral("unknown");
}

QStringList modulationNames()
{
    QStringList names;
    for (const auto &[mode, name] : modulationWireNames)
        names.append(QLatin1String(name));
    return names;
}

RadioInterface::Modulation modulationFromName(const QString &name)
{
    // Matching ignores case, and an unlisted name gives UNKN.
    const QString lower = name.toLower();
    for (const auto &[mode, wireName] : modulationWireNames) {
        if (lower == QLatin1String(wireName))
            return mode;
    }
    return RadioInterface::UNKN;
}

using TCI::CommandId;

TCI::Command makeVfoLimitsCommand(long min, long max)
{
    return command(CommandId::VfoLimits, {QString::number(min), QString::number(max)});
}

TCI::Command makeIfLimitsCommand(int limit)
{
    // The limits are symmetric around zero: 24000 gives "if_limits:-24000,24000;".
    return command(CommandId::IfLimits, {QString::number(-limit), QString::number(limit)});
}

TCI::Command makeTrxCountCommand(int count)
{
    return command(CommandId::TrxCount, {QString::number(count)});
}

TCI::Command makeChannelCountCommand(int count)
{
    return command(CommandId::ChannelCount, {QString::number(count)});
}

TCI::Command makeDeviceCommand(const QString &device)
{
    return command(CommandId::Device, {device});
}

TCI::Command makeReceiveOnlyCommand(bool receiveOnly)
{
    return command(CommandId::ReceiveOnly, {tciBooleanName(receiveOnly)});
}

TCI::Command makeModulationListCommand(const QStringList &modulations)
{
    return command(CommandId::ModulationsList, modulations);
}

TCI::Command makeProtocolCommand()
{
    // Always the same program name and the version 2.0.
    return command(CommandId::Protocol, {QStringLiteral("ExpertSDR3"), QStringLiteral("2.0")});
}

TCI::Command makeReadyCommand()
{
    return command(CommandId::Ready);
}

TCI::Command makeStartCommand()
{
    return command(CommandId::Start);
}

TCI::Command makeStopCommand()
{
    return command(CommandId::Stop);
}

TCI::Command makeSplitEnableCommand(int trx, bool enabled)
{
    return command(CommandId::SplitEnable, {QString::number(trx), tciBooleanName(enabled)});
}

TCI::Command makeRxEnableCommand(int trx, bool enabled)
{
    return command(CommandId::RxEnable, {QString::number(trx), tciBooleanName(enabled)});
}

TCI::Command makeRxSensorsEnable(bool enabled, int interval)
{
    return command(CommandId::RxSensorsEnable, {tciBooleanName(enabled), QString::number(interval)});
}

TCI::Command makeTxSensorsEnable(bool enabled, int interval)
{
    return command(CommandId::TxSensorsEnable, {tciBooleanName(enabled), QString::number(interval)});
}

TCI::Command makeTrxCommand(int trx, bool tx, const QString &source)
{
    QStringList args{QString::number(trx), tciBooleanName(tx)};
    // The source becomes a third argument only when given: trx 0, true with no source gives
    // "trx:0,true;".
    if (!source.isEmpty())
        args.append(source);
    return command(CommandId::Trx, args);
}

TCI::Command makeVfoCommand(int trx, int channel, int freq)
{
    // Arguments keep the order trx, channel, frequency: 0, 1, 7074000 gives "vfo:0,1,7074000;".
    return command(CommandId::Vfo, {QString::number(trx), QString::number(channel), QString::number(freq)});
}

TCI::Command makeAudioStartCommand(int trx)
{
    return command(CommandId::AudioStart, {QString::number(trx)});
}

TCI::Command makeAudioStopCommand(int trx)
{
    return command(CommandId::AudioStop, {QString::number(trx)});
}

TCI::Command makeModulationCommand(int trx, const QString &modulation)
{
    return command(CommandId::Modulation, {QString::number(trx), modulation});
}

TCI::Command makeDriveCommand(int trx, float value)
{
    // Six significant digits without trailing zeros: 100 gives "100", and 12.5 gives "12.5".
    return command(CommandId::Drive, {QString::number(trx), QString::number(value, 'g', 6)});
}

TCI::Command makeAudioSampleRateCommand(int rate)
{
    return command(CommandId::AudioSampleRate, {QString::number(rate)});
}

TCI::Command makeAudioStreamSampleTypeCommand(const QString &type)
{
    return command(CommandId::AudioStreamSampleType, {type});
}

TCI::Command makeAudioStreamChannelsCommand(int channels)
{
    return command(CommandId::AudioStreamChannels, {QString::number(channels)});
}

TCI::Command makeAudioStreamSamplesCommand(int samples)
{
    return command(CommandId::AudioStreamSamples, {QString::number(samples)});
}

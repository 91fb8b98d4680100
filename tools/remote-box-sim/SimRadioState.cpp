/*
 * Keeps the simulated radio's and box's state and turns each command Task into the report Tasks
 * that result, so the caller only has to send what apply returns. Radio, antenna and keyer
 * commands change fields directly. Box settings live in a map keyed by command number, whose
 * initial values fix the type each later value is converted to. initialReports gives a whole
 * snapshot, meterReadings a wandering power and SWR pair, and logArchive a one-file tar archive of
 * a short log.
 */
#include "SimRadioState.h"

#include "SimWire.h"

#include <QDateTime>

#include <algorithm>

using namespace Protocol;

namespace {

template<typename Command>
TaskPtr report(Destination destination, Command command, const QVariant &value = {})
{
    // Each report is a new shared Task; a command given without a value carries an invalid
    // QVariant.
    return std::make_shared<Task>(destination, command, value);
}

// Where the radio lands when the operator picks a band (band number as the panel counts them).
int bandStart(int band)
{
    static const QMap<int, int> starts{{0, 1840000},  {1, 3573000},  {2, 7074000},    {3, 10136000},
                                       {4, 14074000}, {5, 18100000}, {6, 21074000},   {7, 24915000},
                                       {8, 28074000}, {9, 50313000}, {10, 144174000}, {11, 432174000},
                                       {104, 5357000}};
    // A band missing from the table gives 0, which applyRadio takes as leaving VFO A alone.
    return starts.value(band, 0);
}

QByteArray tarHeaderField(const QByteArray &text, int width)
{
    // Truncates or pads with NULs to exactly width bytes, the fixed-size fields a tar header is
    // built from.
    QByteArray field = text.left(width);
    field.append(QByteArray(width - field.size(), '\0'));
    return field;
}

QByteArray octal(qint64 value, int width)
{
    // Writes width - 1 zero-filled octal digits plus a NUL: octal(0644, 8) gives "0000644"
    // followed by a NUL.
    return tarHeaderField(QByteArray::number(value, 8).rightJustified(width - 1, '0'), width);
}

} // namespace

SimRadioState::SimRadioState(const QString &boxVersion)
    : m_boxVersion(boxVersion)
{
    using C = CommandsRemoteSettings;
    // Lists and settings are keyed by the command's number, the same key that applySetting and
    // initialReports use.
    const auto key = [](C command) { return static_cast<uint32_t>(command); };
    const QStringList soundCards{QStringLiteral("IS_DEFAULT"), QStringLiteral("USB Audio CODEC"),
                                 QStringLiteral("Built-in Audio")};

    m_lists[key(C::RadioTypeList)] = {"IC-7300", "IC-705", "FT-991A", "TS-590SG", "TS-2000"};
    m_lists[key(C::TtyPortList)] = {"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyS0"};
    m_lists[key(C::TtySpeedList)] = {"4800", "9600", "19200", "38400", "57600", "115200"};
    m_lists[key(C::TtyBitsList)] = {"7", "8"};
    m_lists[key(C::TtyParityList)] = {"None", "Even", "Odd"};
    m_lists[key(C::TtyStopBitsList)] = {"1", "2"};
    m_lists[key(C::SoundInList)] = soundCards;
    m_lists[key(C::SoundOutList)] = soundCards;

    // The types of these initial values (string, int, bool) decide what applySetting converts
    // later values to.
    m_settings[key(C::RadioType)] = QStringLiteral("IC-7300");
    m_settings[key(C::TtyPort)] = QStringLiteral("/dev/ttyUSB0");
    m_settings[key(C::TtySpeed)] = QStringLiteral("115200");
    m_settings[key(C::TtyBits)] = QStringLiteral("8");
    m_settings[key(C::TtyParity)] = QStringLiteral("None");
    m_settings[key(C::TtyStopBits)] = QStringLiteral("1");
    m_settings[key(C::SoundIn)] = QStringLiteral("IS_DEFAULT");
    m_settings[key(C::SoundOut)] = QStringLiteral("IS_DEFAULT");
    m_settings[key(C::TimeoutPowerOff)] = 0;
    m_settings[key(C::PttByCat)] = true;
    m_settings[key(C::Rts)] = 0;
    m_settings[key(C::Dtr)] = 0;
    m_settings[key(C::RemPinTimeOn)] = 2;
    m_settings[key(C::SendAudioWhenTx)] = false;
    m_settings[key(C::CwLeadTime)] = 50;
    m_settings[key(C::CwTailTime)] = 300;
    m_settings[key(C::AudioBufLen)] = 4;
    m_settings[key(C::CompressAudio)] = true;
    m_settings[key(C::MtuSize)] = 1200;
    m_settings[key(C::RtsInvert)] = false;
    m_settings[key(C::DtrInvert)] = false;
}

QList<TaskPtr> SimRadioState::initialReports() const
{
    QList<TaskPtr> reports;
    reports.append(report(Destination::RemoteSettings, CommandsRemoteSettings::Version, m_boxVersion));
    // QMap iterates in key order, so lists and settings go out sorted by command number, after the
    // version and before the radio state and keyer speed.
    for (auto it = m_lists.cbegin(); it != m_lists.cend(); ++it)
        reports.append(report(Destination::RemoteSettings, it.key(), it.value()));
    for (auto it = m_settings.cbegin(); it != m_settings.cend(); ++it)
        reports.append(report(Destination::RemoteSettings, it.key(), it.value()));
    reports.append(radioReports());
    reports.append(report(Destination::Cwx, CommandsCWX::Wpm, m_wpm));
    return reports;
}

QList<TaskPtr> SimRadioState::radioReports() const
{
    const Destination radio = Destination::RadioSettings;
    return {
            report(radio, m_powered ? CommandsRadioSettings::TurnOn : CommandsRadioSettings::TurnOff),
            report(radio, CommandsRadioSettings::FreqVfoA, m_vfoA),
            report(radio, CommandsRadioSettings::FreqVfoB, m_vfoB),
            report(radio, CommandsRadioSettings::Modulation, m_mode),
            report(radio, CommandsRadioSettings::Band, m_band),
            report(radio, CommandsRadioSettings::Att, m_att),
            report(radio, CommandsRadioSettings::Pre, m_pre),
            report(radio, CommandsRadioSettings::Split, m_split),
            report(radio, CommandsRadioSettings::Tx, m_tx),
            report(Destination::AntennaSwitcher, CommandsAntennaSwitcher::Antenna, m_antenna),
            report(Destination::AntennaSwitcher, CommandsAntennaSwitcher::AutoMode, m_autoAntenna),
    };
}

QList<TaskPtr> SimRadioState::apply(const Task &task)
{
    // Values are normalized once here, so every branch below reads plain QVariants.
    const QVariant value = SimWire::normalize(task.data());
    switch (task.destination()) {
    case Destination::RadioSettings:
        return applyRadio(task.commandAs<CommandsRadioSettings>(), value);
    case Destination::AntennaSwitcher:
        return applyAntenna(task.commandAs<CommandsAntennaSwitcher>(), value);
    case Destination::RemoteSettings:
        return applySetting(task.command(), value);
    case Destination::Cwx:
        // Only a positive speed is turned; zero, negative values and other keyer commands give no
        // report.
        if (task.commandAs<CommandsCWX>() == CommandsCWX::Wpm && value.toInt() > 0)
            return turnWpm(value.toInt());
        return {};
    default:
        return {};
    }
}

void SimRadioState::setWpmRange(int lowest, int highest)
{
    m_lowestWpm = lowest;
    m_highestWpm = highest;
    // Narrowing the range pulls the current speed into it: 45 with a new range of 10..40 becomes
    // 40.
    m_wpm = std::clamp(m_wpm, lowest, highest);
}

QList<TaskPtr> SimRadioState::turnWpm(int wpm)
{
    // A request outside the range still gets a report, of the clamped speed, so the client learns
    // the value the box took.
    m_wpm = std::clamp(wpm, m_lowestWpm, m_highestWpm);
    return {report(Destination::Cwx, CommandsCWX::Wpm, m_wpm)};
}

QList<TaskPtr> SimRadioState::applyRadio(CommandsRadioSettings command, const QVariant &value)
{
    const Destination radio = Destination::RadioSettings;
    switch (command) {
    case CommandsRadioSettings::Tx:
        // Transmit is refused while the radio is off, and the report then says false.
        m_tx = value.toBool() && m_powered;
        return {report(radio, command, m_tx)};
    case CommandsRadioSettings::FreqVfoA:
        m_vfoA = value.toInt();
        return {report(radio, command, m_vfoA)};
    case CommandsRadioSettings::FreqVfoB:
        m_vfoB = value.toInt();
        return {report(radio, command, m_vfoB)};
    case CommandsRadioSettings::Modulation:
        m_mode = value.toInt();
        return {report(radio, command, m_mode)};
    case CommandsRadioSettings::Att:
        m_att = value.toBool();
        return {report(radio, command, m_att)};
    case CommandsRadioSettings::Pre:
        m_pre = value.toBool();
        return {report(radio, command, m_pre)};
    case CommandsRadioSettings::Split:
        m_split = value.toBool();
        return {report(radio, command, m_split)};
    case CommandsRadioSettings::Band: {
        m_band = value.toInt();
        QList<TaskPtr> reports{report(radio, command, m_band)};
        // A known band moves VFO A to its start and reports it after the band; an unknown band
        // reports only the band.
        if (const int start = bandStart(m_band)) {
            m_vfoA = start;
            reports.append(report(radio, CommandsRadioSettings::FreqVfoA, m_vfoA));
        }
        return reports;
    }
    case CommandsRadioSettings::TurnOn:
        m_powered = true;
        return {report(radio, command)};
    case CommandsRadioSettings::TurnOff: {
        m_powered = false;
        QList<TaskPtr> reports{report(radio, command)};
        // Powering off also stops transmitting and reports that, but only if the transmitter was
        // on.
        if (m_tx) {
            m_tx = false;
            reports.append(report(radio, CommandsRadioSettings::Tx, false));
        }
        return reports;
    }
    case CommandsRadioSettings::Ab:
        // The swap reports both VFOs, while A to B reports only B.
        std::swap(m_vfoA, m_vfoB);
        return {report(radio, CommandsRadioSettings::FreqVfoA, m_vfoA),
                report(radio, CommandsRadioSettings::FreqVfoB, m_vfoB)};
    case CommandsRadioSettings::ATob:
        m_vfoB = m_vfoA;
        return {report(radio, CommandsRadioSettings::FreqVfoB, m_vfoB)};
    case CommandsRadioSettings::ModulationVfoB:
        // Accepted, but neither stored nor reported.
        break;
    }
    return {};
}

QList<TaskPtr> SimRadioState::applyAntenna(CommandsAntennaSwitcher command, const QVariant &value)
{
    switch (command) {
    case CommandsAntennaSwitcher::Antenna:
        // Antennas outside 0..8 are ignored without a report, so the client keeps the last one it
        // was told.
        if (value.toInt() < 0 || value.toInt() > 8)
            return {};
        m_antenna = value.toInt();
        return {report(Destination::AntennaSwitcher, command, m_antenna)};
    case CommandsAntennaSwitcher::AutoMode:
        m_autoAntenna = value.toBool();
        return {report(Destination::AntennaSwitcher, command, m_autoAntenna)};
    }
    return {};
}

QList<TaskPtr> SimRadioState::applySetting(uint32_t command, const QVariant &value)
{
    // Only settings the box has can be changed; its version and lists are its own.
    auto it = m_settings.find(command);
    // The version and the lists are not in m_settings, so commands for them land here and change
    // nothing.
    if (it == m_settings.end() || !value.isValid())
        return {};
    const QMetaType storedType = it->metaType();
    QVariant converted = value;
    // A value that cannot take the stored type is refused; a string "1300" for MtuSize is stored
    // as the int 1300.
    if (!converted.convert(storedType))
        return {};
    *it = converted;
    return {report(Destination::RemoteSettings, command, *it)};
}

QList<TaskPtr> SimRadioState::meterReadings()
{
    // A gently wandering reading: 40 to 58 percent power, SWR 1.2 to 1.5.
    ++m_meterTick;
    // Power steps by 7 modulo 19: tick 1 gives 47, tick 2 gives 54 and tick 3 gives 44, staying
    // within 40..58.
    const int power = 40 + static_cast<int>((m_meterTick * 7) % 19);
    // SWR cycles through 1.2, 1.3, 1.4 and 1.5; the first call reads 1.3 because the tick is
    // incremented first.
    const double swr = 1.2 + 0.1 * static_cast<double>(m_meterTick % 4);
    return {report(Destination::RadioMeasurement, CommandsRadioMeasurement::Power, power),
            report(Destination::RadioMeasurement, CommandsRadioMeasurement::Swr, swr)};
}

QByteArray SimRadioState::logArchive() const
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Two log lines, stamped with the current UTC time, name the box version, the configured radio
    // type and the serial speed.
    const QByteArray content
            = QStringLiteral("%1 remote box %2 started\n%1 radio %3 on %4 baud\n")
                      .arg(now.toString(Qt::ISODate), m_boxVersion,
                           m_settings.value(static_cast<uint32_t>(CommandsRemoteSettings::RadioType))
                                   .toString(),
                           m_settings.value(static_cast<uint32_t>(CommandsRemoteSettings::TtySpeed))
                                   .toString())
                      .toUtf8();

    // One ustar member, "remote-box.log", then the two empty blocks that end an archive.
    QByteArray header;
    // ustar fields in order: name 100, mode, uid and gid 8 each, size and mtime 12 each, checksum
    // 8, type 1, link name 100, magic 6, version 2, user and group 32 each, then device numbers,
    // prefix and 12 bytes of padding, 512 bytes in all.
    header += tarHeaderField("remote-box.log", 100);
    header += octal(0644, 8);
    header += octal(0, 8);
    header += octal(0, 8);
    header += octal(content.size(), 12);
    header += octal(now.toSecsSinceEpoch(), 12);
    // While the sum is taken the checksum field counts as eight spaces, as the ustar format
    // requires.
    header += QByteArray(8, ' '); // checksum, counted as blanks
    // Type '0' marks a regular file.
    header += '0';
    header += tarHeaderField({}, 100);
    header += tarHeaderField("ustar", 6);
    header += "00";
    header += tarHeaderField("root", 32);
    header += tarHeaderField("root", 32);
    header += tarHeaderField({}, 8 + 8 + 155 + 12);
    unsigned checksum = 0;
    for (char c : header)
        checksum += static_cast<unsigned char>(c);
    // The checksum field starts at byte 148 (100 + 8 + 8 + 8 + 12 + 12) and is written as six
    // octal digits, a NUL and a space.
    header.replace(148, 8, tarHeaderField(QByteArray::number(checksum, 8).rightJustified(6, '0'), 7) + ' ');

    QByteArray archive = header + content;
    // Content is padded to whole 512-byte blocks: 90 bytes get 422 NULs, and an exact multiple
    // gets none because of the outer % 512.
    archive.append(QByteArray((512 - content.size() % 512) % 512, '\0'));
    // Two zero-filled 512-byte blocks mark the end of the archive.
    archive.append(QByteArray(1024, '\0'));
    return archive;
}

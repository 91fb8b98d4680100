/*
 * Stands between the panel and the box. Panel signals become tasks emitted through sendTask, and
 * tasks from the box are sorted by destination and emitted again as the panel's own signals. Each
 * VFO keeps a record of the frequencies asked for, so that a late answer to an old request cannot
 * overwrite the operator's newer choice. While a report is being emitted, the panel's echo of it
 * is kept from going back to the box as a new request. A log archive, once it arrives, is written
 * to the file the panel chose earlier.
 */
#include "RadioEventManager.h"

#include <QFile>
#include <QUrl>

#include <log4cplus/loggingmacros.h>

#include <algorithm>

using Protocol::Destination;

namespace {

// Power readings above this are shown at full scale; lower readings, negative ones included, pass
// unchanged.
constexpr int maxPowerPercent = 100;

// The file the panel's save dialog chose: a file URL, or the bare path that some dialogs give
// (with only '%' written as "%25"). Empty for anything else.
QString localFileOf(const QString &chosen)
{
    // Tolerant parsing accepts a bare path as well. Such a path has no scheme, and when it starts
    // with '/' only its percent escapes are decoded, so "/tmp/a%25b.zip" becomes "/tmp/a%b.zip". A
    // relative path or any other scheme gives an empty string.
    const QUrl url(chosen, QUrl::TolerantMode);
    if (url.isLocalFile())
        return url.toLocalFile();
    if (url.scheme().isEmpty() && chosen.startsWith(QLatin1Char('/')))
        return QUrl::fromPercentEncoding(chosen.toUtf8());
    return QString();
}

} // namespace

RadioEventManager::RadioEventManager(QObject *parent)
    : RadioInterface(parent)
    , m_logger(log4cplus::Logger::getInstance("RadioEventManager"))
{}

bool RadioEventManager::init(RadioInterface *fromGui, RadioInterface *toGui)
{
    // Both ends are checked before any connection is made, so a failed call leaves nothing
    // connected.
    if (!fromGui || !toGui) {
        LOG4CPLUS_FATAL(m_logger, "Cannot init with nullptr of input or output interface");
        return false;
    }

    connect(fromGui, &RadioInterface::turnOn, this, &RadioEventManager::handleTurnOn);
    connect(fromGui, &RadioInterface::turnOff, this, &RadioEventManager::handleTurnOff);
    connect(fromGui, &RadioInterface::changeFreqVfoA, this, &RadioEventManager::handleChangeFreqVfoA);
    connect(fromGui, &RadioInterface::changeFreqVfoB, this, &RadioEventManager::handleChangeFreqVfoB);
    connect(fromGui, &RadioInterface::attOn, this, &RadioEventManager::handleAttOn);
    connect(fromGui, &RadioInterface::attOff, this, &RadioEventManager::handleAttOff);
    connect(fromGui, &RadioInterface::preOn, this, &RadioEventManager::handlePreOn);
    connect(fromGui, &RadioInterface::preOff, this, &RadioEventManager::handlePreOff);
    connect(fromGui, &RadioInterface::splitOn, this, &RadioEventManager::handleSplitOn);
    connect(fromGui, &RadioInterface::splitOff, this, &RadioEventManager::handleSplitOff);
    connect(fromGui, &RadioInterface::ab, this, &RadioEventManager::handleAb);
    connect(fromGui, &RadioInterface::aTob, this, &RadioEventManager::handleATob);
    connect(fromGui, &RadioInterface::step, this, &RadioEventManager::handleStep);
    connect(fromGui, &RadioInterface::modulation, this, &RadioEventManager::handleModulation);
    connect(fromGui, &RadioInterface::band, this, &RadioEventManager::handleBand);
    connect(fromGui, &RadioInterface::antenna, this, &RadioEventManager::handleAntenna);
    connect(fromGui, &RadioInterface::txOn, this, &RadioEventManager::handleTxOn);
    connect(fromGui, &RadioInterface::txOff, this, &RadioEventManager::handleTxOff);
    connect(fromGui, &RadioInterface::connectOn, this, &RadioEventManager::handleConnectOn);
    connect(fromGui, &RadioInterface::connectOff, this, &RadioEventManager::handleConnectOff);
    // The save request only names the file; the archive itself arrives later as a Logs task.
    connect(fromGui, &RadioInterface::saveLogs, this, &RadioEventManager::handleLoadLogsFromRemoteBox);

    // Forwarding this object's signals is how box reports and local echoes reach the panel.
    // signalLevel, infoMessage and loginRefused are forwarded but are never taken in from the
    // panel.
    connect(this, &RadioInterface::turnOn, toGui, &RadioInterface::turnOn);
    connect(this, &RadioInterface::turnOff, toGui, &RadioInterface::turnOff);
    connect(this, &RadioInterface::changeFreqVfoA, toGui, &RadioInterface::changeFreqVfoA);
    connect(this, &RadioInterface::changeFreqVfoB, toGui, &RadioInterface::changeFreqVfoB);
    connect(this, &RadioInterface::attOn, toGui, &RadioInterface::attOn);
    connect(this, &RadioInterface::attOff, toGui, &RadioInterface::attOff);
    connect(this, &RadioInterface::preOn, toGui, &RadioInterface::preOn);
    connect(this, &RadioInterface::preOff, toGui, &RadioInterface::preOff);
    connect(this, &RadioInterface::splitOn, toGui, &RadioInterface::splitOn);
    connect(this, &RadioInterface::splitOff, toGui, &RadioInterface::splitOff);
    connect(this, &RadioInterface::ab, toGui, &RadioInterface::ab);
    connect(this, &RadioInterface::aTob, toGui, &RadioInterface::aTob);
    connect(this, &RadioInterface::step, toGui, &RadioInterface::step);
    connect(this, &RadioInterface::modulation, toGui, &RadioInterface::modulation);
    connect(this, &RadioInterface::band, toGui, &RadioInterface::band);
    connect(this, &RadioInterface::antenna, toGui, &RadioInterface::antenna);
    connect(this, &RadioInterface::txOn, toGui, &RadioInterface::txOn);
    connect(this, &RadioInterface::txOff, toGui, &RadioInterface::txOff);
    connect(this, &RadioInterface::connectOn, toGui, &RadioInterface::connectOn);
    connect(this, &RadioInterface::connectOff, toGui, &RadioInterface::connectOff);
    connect(this, &RadioInterface::signalLevel, toGui, &RadioInterface::signalLevel);
    connect(this, &RadioInterface::infoMessage, toGui, &RadioInterface::infoMessage);
    connect(this, &RadioInterface::loginRefused, toGui, &RadioInterface::loginRefused);
    return true;
}

template<typename Command>
void RadioEventManager::send(Destination destination, Command command, const QVariant &data)
{
    // The task is handed out shared, so it stays alive while any receiver of sendTask keeps hold
    // of it.
    emit sendTask(std::make_shared<Task>(destination, command, data));
}

void RadioEventManager::handleTurnOn()
{
    send(Destination::RadioSettings, Protocol::CommandsRadioSettings::TurnOn);
}

void RadioEventManager::handleTurnOff()
{
    send(Destination::RadioSettings, Protocol::CommandsRadioSettings::TurnOff);
}

void RadioEventManager::handleChangeFreqVfoA(int freq)
{
    requestFrequency(m_vfoA, Protocol::CommandsRadioSettings::FreqVfoA, freq);
}

void RadioEventManager::handleChangeFreqVfoB(int freq)
{
    requestFrequency(m_vfoB, Protocol::CommandsRadioSettings::FreqVfoB, freq);
}

// For example, the box reports 7100000 and showFrequency() emits it. If the panel echoes
// changeFreqVfoA(7100000) back while that emission is still running, the echo is dropped here.
// Without this check, the box's own report would return to it as a request.
void RadioEventManager::requestFrequency(Vfo &vfo, Protocol::CommandsRadioSettings command, int freq)
{
    // The display showing the box's report announces it: the box holds it already.
    if (vfo.showingReport && freq == vfo.shownReport)
        return;
    // The request is recorded before it is sent, so that showFrequency() can match the box's
    // answer against it.
    vfo.requests.asked(freq);
    send(Destination::RadioSettings, command, freq);
}

void RadioEventManager::showFrequency(Vfo &vfo, void (RadioInterface::*shown)(int), int freq)
{
    // For example, with 7000, 7010 and 7020 pending, a report of 7010 drops the first two and is
    // not shown, because 7020 is still owed. A report of 7020 then empties the list and is shown.
    // A report of 7050, never asked for, clears the list and is shown.
    if (!vfo.requests.settles(freq)) {
        // The display keeps the operator's newer choice; its own report is on its way.
        LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO << " " << freq << " answers an earlier request; "
                                              << vfo.requests.pending() << " still on their way");
        return;
    }
    // The values are saved and restored rather than reset, so a report emitted from inside another
    // report's emission leaves the outer one's guard in place afterwards.
    const bool wasShowing = vfo.showingReport;
    const int wasShown = vfo.shownReport;
    vfo.showingReport = true;
    vfo.shownReport = freq;
    // The guard covers only what runs inside this emit. An echo queued to run later arrives after
    // the restore and is sent as a request.
    emit(this->*shown)(freq);
    vfo.showingReport = wasShowing;
    vfo.shownReport = wasShown;
}

// Both VFOs are cleared at once. A report that arrives after this finds nothing pending, so it is
// always shown.
void RadioEventManager::forgetFrequencyRequests()
{
    m_vfoA.requests.clear();
    m_vfoB.requests.clear();
}

// On and off share one command with a boolean payload. Pre, Split and Tx follow the same pattern,
// and handleRadioSettingsTask splits the reports back into two signals.
void RadioEventManager::handleAttOn()
{
    send(Destination::RadioSettings, Protocol::CommandsRadioSettings::Att, true);
}

void RadioEventManager::handleAttOff()
{
    send(Destination::RadioSettings, Protocol::CommandsRadioSettings::Att, false);
}

void RadioEventManager::handlePreOn()
{
    send(Destination::RadioSettings, Protocol::CommandsRadioSettings::Pre, true);
}

void RadioEventManager::handlePreOff()
{
    send(Destination::RadioSettings, Protocol::CommandsRadioSettings::Pre, false);
}

void RadioEventManager::handleSplitOn()
{
    send(Destination::RadioSettings, Protocol::CommandsRadioSettings::Split, true);
}

void RadioEventManager::handleSplitOff()
{
    send(Destination::RadioSettings, Protocol::CommandsRadioSettings::Split, false);
}

void RadioEventManager::handleAb()
{
    send(Destination::RadioSettings, Protocol::CommandsRadioSettings::Ab);
}

void RadioEventManager::handleATob()
{
    send(Destination::RadioSettings, Protocol::CommandsRadioSettings::ATob);
}

void RadioEventManager::handleStep(RadioInterface::Step step)
{
    // The tuning step is the client's own; the box never hears of it.
    emit RadioInterface::step(step);
}

void RadioEventManager::handleModulation(RadioInterface::Modulation mode)
{
    // The enum goes over the wire as its integer value and is cast back in
    // handleRadioSettingsTask, so both directions rely on the same numbering.
    send(Destination::RadioSettings, Protocol::CommandsRadioSettings::Modulation, static_cast<int>(mode));
}

void RadioEventManager::handleBand(RadioInterface::Band band)
{
    send(Destination::RadioSettings, Protocol::CommandsRadioSettings::Band, static_cast<int>(band));
}

void RadioEventManager::handleAntenna(RadioInterface::Antenna ant)
{
    // The two automatic-mode values are not antennas: they switch the box's auto mode on or off.
    // Every other value selects an antenna by its number.
    switch (ant) {
    case AUTO_OFF:
        send(Destination::AntennaSwitcher, Protocol::CommandsAntennaSwitcher::AutoMode, false);
        break;
    case AUTO_ON:
        send(Destination::AntennaSwitcher, Protocol::CommandsAntennaSwitcher::AutoMode, true);
        break;
    default:
        send(Destination::AntennaSwitcher, Protocol::CommandsAntennaSwitcher::Antenna, static_cast<int>(ant));
        break;
    }
}

void RadioEventManager::handleLoadLogsFromRemoteBox(QString filePath)
{
    // Only the latest chosen path is kept, so a second save before the archive arrives sends the
    // archive there instead. writeLogArchive clears the path once it handles a non-empty archive.
    m_logFilePath = filePath;
    send(Destination::Server, Protocol::CommandsToServerApp::GetLogs);
}

void RadioEventManager::handleTxOn()
{
    send(Destination::RadioSettings, Protocol::CommandsRadioSettings::Tx, true);
}

void RadioEventManager::handleTxOff()
{
    send(Destination::RadioSettings, Protocol::CommandsRadioSettings::Tx, false);
}

void RadioEventManager::handleConnectOn()
{
    // Nothing is sent to the box; the panel learns that a connection is up from the AuthState
    // answer.
    LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO);
}

void RadioEventManager::handleConnectOff()
{
    LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO);
    // Requests lost with the connection are never answered.
    forgetFrequencyRequests();
    emit connectOff();
}

void RadioEventManager::handleTask(TaskPtr task)
{
    if (!task)
        return;
    switch (task->destination()) {
    case Destination::Client:
        handleClientTask(*task);
        break;
    case Destination::AntennaSwitcher:
        handleAntennaSwitcherTask(*task);
        break;
    case Destination::RadioSettings:
        handleRadioSettingsTask(*task);
        break;
    case Destination::RadioMeasurement:
        handleRadioMeasurementTask(*task);
        break;
    default:
        // Pins and everything else: nothing to show.
        break;
    }
}

QString RadioEventManager::shownText(const QVariant &fromBox)
{
    // The panel lays out every character of a message it shows: a megabyte of text from the
    // box would cost it gigabytes. What the operator can read is shown; the rest is cut.
    const QString text = fromBox.toString();
    // For a limit L, a text of L characters passes whole, and one of L+1 characters becomes its
    // first L characters followed by a single ellipsis character.
    if (text.size() <= shownTextLimit)
        return text;
    return text.left(shownTextLimit) + QChar(0x2026);
}

void RadioEventManager::handleClientTask(const Task &task)
{
    using Protocol::CommandsToClient;
    switch (task.commandAs<CommandsToClient>()) {
    case CommandsToClient::AuthState: {
        // The payload is a list: a success flag first, then an optional message. An empty list
        // carries no verdict and changes nothing.
        const QVariantList state = task.data().toList();
        if (state.isEmpty())
            return;
        const QString text = state.size() > 1 ? shownText(state.at(1)) : QString();
        const std::string line = "Autrhorization state changed to: " + text.toStdString();
        if (state.at(0).toBool()) {
            // The normal course of every connection; only a refusal needs the operator.
            LOG4CPLUS_INFO(m_logger, line);
            // Requests from before the login are cleared, so the box's first reports are shown as
            // they come.
            forgetFrequencyRequests();
            emit connectOn();
        } else {
            LOG4CPLUS_ERROR(m_logger, line);
            // A refusal marks the connection down, and the panel receives the refusal text twice:
            // once as a general message and once as the login refusal.
            emit connectOff();
            emit infoMessage(tr("Authorisation error. ") + text);
            emit loginRefused(text);
        }
        break;
    }
    case CommandsToClient::RadioBusy:
        emit infoMessage(QStringLiteral("Radio by BUSY. ") + shownText(task.data()));
        break;
    case CommandsToClient::Logs:
        // An archive nobody asked for, or a second one after the first was written, is dropped.
        if (!m_logFilePath.isEmpty())
            writeLogArchive(task.data().toByteArray());
        break;
    case CommandsToClient::ControlMessage:
        emit infoMessage(QStringLiteral("TavroControl: ") + shownText(task.data()));
        break;
    }
}

void RadioEventManager::writeLogArchive(const QByteArray &archive)
{
    // An empty archive leaves the chosen path pending, so a later non-empty archive still goes to
    // it.
    if (archive.isEmpty())
        return;
    const QString fileName = localFileOf(m_logFilePath);
    // When the choice was not a local file, the error message names the raw string instead.
    const QString shownName = fileName.isEmpty() ? m_logFilePath : fileName;
    m_logFilePath.clear();

    QFile file(fileName);
    // The checks stop at the first failure: an empty name never opens a file, and a partial write
    // counts as a failure. Truncate replaces whatever the file held before.
    const bool written = !fileName.isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::Truncate)
                         && file.write(archive) == archive.size();
    file.close();
    if (!written) {
        LOG4CPLUS_ERROR(m_logger, "Cannot write logs to " << shownName.toStdString());
        emit infoMessage(QStringLiteral("Cannot write logs to ") + shownName);
        return;
    }
    LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO << " Received logs");
    emit infoMessage(QStringLiteral("Received logs. ") + fileName);
}

void RadioEventManager::handleAntennaSwitcherTask(const Task &task)
{
    using Protocol::CommandsAntennaSwitcher;
    switch (task.commandAs<CommandsAntennaSwitcher>()) {
    case CommandsAntennaSwitcher::Antenna:
        // The box's antenna number is cast straight to the panel's enum, the same numbering that
        // handleAntenna sends.
        emit antenna(static_cast<Antenna>(task.data().toInt()));
        break;
    case CommandsAntennaSwitcher::AutoMode:
        emit antenna(task.data().toBool() ? AUTO_ON : AUTO_OFF);
        break;
    }
}

void RadioEventManager::handleRadioSettingsTask(const Task &task)
{
    using Protocol::CommandsRadioSettings;
    const QVariant &data = task.data();
    switch (task.commandAs<CommandsRadioSettings>()) {
    case CommandsRadioSettings::Tx:
        // Each boolean report becomes the matching on or off signal, the same signals the panel
        // sends, so the panel's state follows the box's.
        data.toBool() ? emit txOn() : emit txOff();
        break;
    case CommandsRadioSettings::FreqVfoA:
        // Frequency reports pass through the VFO's request record and may be held back; every
        // other report is shown at once.
        showFrequency(m_vfoA, &RadioInterface::changeFreqVfoA, data.toInt());
        break;
    case CommandsRadioSettings::FreqVfoB:
        showFrequency(m_vfoB, &RadioInterface::changeFreqVfoB, data.toInt());
        break;
    case CommandsRadioSettings::Modulation:
        emit modulation(static_cast<Modulation>(data.toInt()));
        break;
    case CommandsRadioSettings::ModulationVfoB:
        // Reports of the second VFO's modulation are logged and not shown.
        LOG4CPLUS_WARN(m_logger, "input modulation VfoB not released");
        break;
    case CommandsRadioSettings::Att:
        data.toBool() ? emit attOn() : emit attOff();
        break;
    case CommandsRadioSettings::Pre:
        data.toBool() ? emit preOn() : emit preOff();
        break;
    case CommandsRadioSettings::Split:
        data.toBool() ? emit splitOn() : emit splitOff();
        break;
    case CommandsRadioSettings::Band:
        emit band(static_cast<Band>(data.toInt()));
        break;
    case CommandsRadioSettings::TurnOn:
        emit turnOn();
        break;
    case CommandsRadioSettings::TurnOff:
        emit turnOff();
        break;
    default:
        // Ab, ATob and anything else are never reported by the box.
        break;
    }
}

void RadioEventManager::handleRadioMeasurementTask(const Task &task)
{
    using Protocol::CommandsRadioMeasurement;
    switch (task.commandAs<CommandsRadioMeasurement>()) {
    case CommandsRadioMeasurement::Power: {
        // For example, a reading of 130 is shown as 100.
        const int power = std::min(task.data().toInt(), maxPowerPercent);
        LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO << " Received PWR " << power);
        emit power_meter(power);
        break;
    }
    case CommandsRadioMeasurement::Swr:
        emit swr_meter(task.data().toFloat());
        break;
    }
}

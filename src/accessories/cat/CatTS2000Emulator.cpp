#include "CatTS2000Emulator.h"

#include "Config.h"
#include "LimitedLineWriter.h"
#include "QuotedBytes.h"
#include "SerialPorts.h"

#include <QThread>
#include <QTimer>

#include <log4cplus/loggingmacros.h>

#include <sys/ioctl.h>

#include <chrono>
#include <cstdio>

CatTS2000Emulator::CatTS2000Emulator(QObject *parent)
    : QObject(parent)
    , m_reportTimer(new QTimer(this))
    , m_reopenTimer(new QTimer(this))
    , m_unknownCommands(new LimitedLineWriter(stdout, RepeatLimiter::Policy{}, this))
    , m_logger(log4cplus::Logger::getInstance("CatTS2000Emulator"))
{
    m_reportTimer->setSingleShot(true);
    m_reopenTimer->setSingleShot(true);
    connect(m_reopenTimer, &QTimer::timeout, this, &CatTS2000Emulator::reopen);
    connect(m_reportTimer, &QTimer::timeout, this, &CatTS2000Emulator::sendReportsWhenQuiet);
    if (Config *config = Config::instance())
        connect(config, &Config::catPortChanged, this, &CatTS2000Emulator::initialize);
}

CatTS2000Emulator::~CatTS2000Emulator() = default;

void CatTS2000Emulator::setReportIdleInterval(int milliseconds)
{
    m_reportIdleMs = milliseconds;
}

void CatTS2000Emulator::setReopenInterval(int milliseconds)
{
    m_reopenIntervalMs = milliseconds;
}

void CatTS2000Emulator::setUnknownCommandSummaryInterval(int milliseconds)
{
    RepeatLimiter::Policy policy;
    policy.interval = std::chrono::milliseconds(milliseconds);
    m_unknownCommands->setPolicy(policy);
}

void CatTS2000Emulator::setRequestHold(int milliseconds)
{
    m_state.setHold(milliseconds);
}

void CatTS2000Emulator::initialize()
{
    LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO);
    m_reopenTimer->stop();
    closePort();
    const Config *config = Config::instance();
    const QString name = config ? config->catPort() : QString();
    if (!name.isEmpty() && !openPort(name))
        LOG4CPLUS_ERROR(m_logger, Q_FUNC_INFO << "open device error: " << m_port->errorString().toStdString()
                                              << ". Device path" << name.toStdString());
}

bool CatTS2000Emulator::openPort(const QString &name)
{
    m_port = new QSerialPort(name, this);
    m_port->setBaudRate(QSerialPort::Baud57600, QSerialPort::AllDirections);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setStopBits(QSerialPort::TwoStop);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    connect(m_port, &QSerialPort::readyRead, this, &CatTS2000Emulator::readyRead);
    if (!m_port->open(QIODevice::ReadWrite))
        return false;
    connect(m_port, &QSerialPort::errorOccurred, this, &CatTS2000Emulator::error);
    LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO << " opened " << name.toStdString());
    return true;
}

void CatTS2000Emulator::reopen()
{
    const Config *config = Config::instance();
    const QString name = config ? config->catPort() : QString();
    if (name.isEmpty() || (m_port && m_port->isOpen()))
        return;
    closePort();
    if (openPort(name)) {
        LOG4CPLUS_INFO(m_logger, "Port " << name.toStdString() << " is back");
        return;
    }
    m_reopenTimer->start(m_reopenIntervalMs);
}

void CatTS2000Emulator::closePort()
{
    m_framer.clear();
    m_reports.clear();
    m_reportTimer->stop();
    disposeOfSerialPort(m_port);
}

void CatTS2000Emulator::finilase()
{
    LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO);
    m_reopenTimer->stop();
    closePort();
    thread()->quit();
}

void CatTS2000Emulator::readyRead()
{
    if (!m_port)
        return;
    const QByteArray bytes = m_port->readAll();
    LOG4CPLUS_TRACE(m_logger, Q_FUNC_INFO << " " << quotedBytes(bytes));
    m_sinceInput.start();
    const CommandFramer::Result framed = m_framer.feed(bytes);
    if (!framed.dropped.isEmpty())
        LOG4CPLUS_WARN(m_logger, "Dropped text without \";\": " << quotedBytes(framed.dropped));
    handleCommands(framed.texts);
}

void CatTS2000Emulator::handleCommands(const QList<QByteArray> &commands)
{
    QByteArray replies;
    for (const QByteArray &command : commands) {
        const CatTS2000Protocol::Outcome outcome = CatTS2000Protocol::handle(command, radio());
        perform(command, outcome);
        replies += outcome.reply;
    }
    if (!replies.isEmpty()) {
        // The program reads its answer up to the ";": reports right behind it never fall
        // inside an answer, unless the program has already sent its next command.
        if (lineIsQuiet())
            replies += takeReports();
        sendToPort(replies);
    }
    scheduleReports();
}

void CatTS2000Emulator::perform(const QByteArray &command, const CatTS2000Protocol::Outcome &outcome)
{
    using Action = CatTS2000Protocol::Action;
    switch (outcome.action) {
    case Action::None:
        break;
    case Action::SetFrequency:
        request(outcome.field, outcome.value);
        if (outcome.field == RadioState::Field::VfoA)
            emit freqVfoA(outcome.value);
        else
            emit freqVfoB(outcome.value);
        break;
    case Action::SetMode:
        request(RadioState::Field::Modulation, outcome.value);
        emit setModulation(static_cast<RadioInterface::Modulation>(outcome.value));
        break;
    case Action::TxOn:
        request(RadioState::Field::Transmit, 1);
        emit setTxOn();
        break;
    case Action::TxOff:
        request(RadioState::Field::Transmit, 0);
        emit setTxOff();
        break;
    case Action::SelectReceiveVfo:
        selectReceiveVfo(outcome.value);
        break;
    case Action::SelectTransmitVfo:
        selectTransmitVfo(outcome.value);
        break;
    case Action::SetAutoInformation:
        m_autoInformation = outcome.value;
        if (m_autoInformation == 0)
            m_reports.clear();
        break;
    case Action::SetDataMode:
        m_dataMode = outcome.value;
        break;
    case Action::BadFrequency:
        LOG4CPLUS_WARN(m_logger, "Ignoring a frequency that is no number: " << quotedBytes(command));
        break;
    case Action::Refused:
        LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO << " refused " << quotedBytes(command));
        break;
    case Action::Unknown:
        // Answered "?;" at once, as the radio does, so the program need not wait for a time-out.
        m_unknownCommands->write("UNKNOWN" + escapedBytes(command));
        break;
    }
}

void CatTS2000Emulator::request(RadioState::Field field, int value)
{
    m_state.request(field, value);
}

void CatTS2000Emulator::selectReceiveVfo(int vfo)
{
    const RadioState now = m_state.current();
    // As on the radio, choosing the receive VFO makes it the transmit VFO too.
    if (now.split) {
        request(RadioState::Field::Split, 0);
        emit setSplitOff();
    }
    if (vfo == CatTS2000Protocol::receiveVfo(radio()))
        return;
    // The box receives on its VFO A: the VFO the program chose goes there.
    m_swapped = !m_swapped;
    request(RadioState::Field::VfoA, now.vfoB);
    request(RadioState::Field::VfoB, now.vfoA);
    emit swapVfos();
}

void CatTS2000Emulator::selectTransmitVfo(int vfo)
{
    const bool split = vfo != CatTS2000Protocol::receiveVfo(radio());
    if (split == m_state.current().split)
        return;
    request(RadioState::Field::Split, split);
    if (split)
        emit setSplitOn();
    else
        emit setSplitOff();
}

CatTS2000Protocol::Radio CatTS2000Emulator::radio() const
{
    CatTS2000Protocol::Radio radio;
    radio.state = m_state.current();
    radio.mode = CatTS2000Protocol::modeCode(radio.state.modulation, m_modeCode);
    radio.swapped = m_swapped;
    radio.autoInformation = m_autoInformation;
    radio.dataMode = m_dataMode;
    return radio;
}

void CatTS2000Emulator::sendToPort(const QByteArray &bytes)
{
    if (m_port && m_port->isOpen())
        m_port->write(bytes);
}

void CatTS2000Emulator::error(QSerialPort::SerialPortError e)
{
    if (e == QSerialPort::NoError)
        return;
    LOG4CPLUS_WARN(m_logger, Q_FUNC_INFO << " " << int(e));
    if (!serialPortIsGone(e))
        return;
    // The other end of the virtual pair has gone away: it may come back under the same name.
    LOG4CPLUS_WARN(m_logger, "Port " << m_port->portName().toStdString() << " has gone; opening it again "
                                     << "once a second");
    closePort();
    m_reopenTimer->start(m_reopenIntervalMs);
}

void CatTS2000Emulator::radioIsOn()
{
    m_state.report(RadioState::Field::Power, 1);
}

void CatTS2000Emulator::radioIsOff()
{
    m_state.report(RadioState::Field::Power, 0);
}

void CatTS2000Emulator::setVfoA(int freq)
{
    m_state.report(RadioState::Field::VfoA, freq);
    reportFrequency(RadioState::Field::VfoA);
}

void CatTS2000Emulator::setVfoB(int freq)
{
    m_state.report(RadioState::Field::VfoB, freq);
    reportFrequency(RadioState::Field::VfoB);
}

void CatTS2000Emulator::reportFrequency(RadioState::Field boxVfo)
{
    const int programVfo = CatTS2000Protocol::boxVfo(0, m_swapped) == boxVfo ? 0 : 1;
    queueReport(CatTS2000Protocol::frequencyReport(programVfo, m_state.reported().value(boxVfo)));
}

void CatTS2000Emulator::setModeA(RadioInterface::Modulation mode)
{
    m_modeCode = CatTS2000Protocol::modeCode(mode, m_modeCode);
    m_state.report(RadioState::Field::Modulation, mode);
    queueReport(CatTS2000Protocol::modeReport(m_modeCode));
}

void CatTS2000Emulator::txOn()
{
    m_state.report(RadioState::Field::Transmit, 1);
}

void CatTS2000Emulator::txOff()
{
    m_state.report(RadioState::Field::Transmit, 0);
}

void CatTS2000Emulator::splitOn()
{
    m_state.report(RadioState::Field::Split, 1);
}

void CatTS2000Emulator::splitOff()
{
    m_state.report(RadioState::Field::Split, 0);
}

void CatTS2000Emulator::queueReport(const QByteArray &report)
{
    // Only a program that turned auto information on expects words it did not ask for.
    if (m_autoInformation == 0 || !m_port || !m_port->isOpen())
        return;
    const QByteArray word = CatTS2000Protocol::wordOf(report);
    bool replaced = false;
    for (QByteArray &waiting : m_reports) {
        if (CatTS2000Protocol::wordOf(waiting) == word) {
            waiting = report;
            replaced = true;
        }
    }
    if (!replaced)
        m_reports.append(report);
    scheduleReports();
}

void CatTS2000Emulator::scheduleReports()
{
    if (!m_reports.isEmpty() && !m_reportTimer->isActive())
        sendReportsWhenQuiet();
}

void CatTS2000Emulator::sendReportsWhenQuiet()
{
    if (m_reports.isEmpty())
        return;
    const qint64 silentMs = m_sinceInput.isValid() ? m_sinceInput.elapsed() : m_reportIdleMs;
    if (silentMs < m_reportIdleMs) {
        m_reportTimer->start(int(m_reportIdleMs - silentMs));
        return;
    }
    // A command has come: its reading schedules the reports again.
    if (inputIsWaiting())
        return;
    sendToPort(takeReports());
}

bool CatTS2000Emulator::lineIsQuiet() const
{
    return !m_framer.hasPartial() && !inputIsWaiting();
}

bool CatTS2000Emulator::inputIsWaiting() const
{
    if (!m_port || !m_port->isOpen())
        return false;
    if (m_port->bytesAvailable() > 0)
        return true;
    // Bytes the system holds that the event loop has not handed over yet.
    int waiting = 0;
    return ::ioctl(int(m_port->handle()), FIONREAD, &waiting) == 0 && waiting > 0;
}

QByteArray CatTS2000Emulator::takeReports()
{
    QByteArray reports;
    for (const QByteArray &report : std::as_const(m_reports))
        reports += report;
    m_reports.clear();
    return reports;
}

/*
 * Serves the TS-2000 CAT emulation on a serial port. Bytes read are framed into commands, and
 * CatTS2000Protocol turns each command into a reply and an action; actions leave as signals, while
 * slots from the radio's side update m_radio and queue reports. The replies of one read go out in
 * one write, followed by the waiting reports when the line is quiet. Otherwise reports wait on
 * m_reportTimer until the line has been silent for m_reportIdleMs. A port whose device is gone is
 * closed and retried on m_reopenTimer until it opens.
 */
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
    // Both timers are single-shot: each wait is started again explicitly, by sendReportsWhenQuiet
    // or by reopen and error.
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

void CatTS2000Emulator::initialize()
{
    LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO);
    m_reopenTimer->stop();
    closePort();
    const Config *config = Config::instance();
    const QString name = config ? config->catPort() : QString();
    // A failed open leaves the closed port in m_port, which the log line reads. No retry is
    // scheduled here; only the gone-device path in error starts reopening.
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
    // readyRead is connected before open, but errorOccurred only once open succeeds, so a failed
    // open shows only in the return value.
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
    // Nothing is done when the setting was cleared or the port is already open. Otherwise the
    // failed port is disposed of before a fresh one is made, and each failure starts the timer
    // again.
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
    // Partly framed text and waiting reports belong to the old port and are dropped with it, so
    // none reach a port opened later.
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
    // Restarting the silence clock on every read is what holds reports back while the program is
    // talking.
    m_sinceInput.start();
    const CommandFramer::Result framed = m_framer.feed(bytes);
    if (!framed.dropped.isEmpty())
        LOG4CPLUS_WARN(m_logger, "Dropped text without \";\": " << quotedBytes(framed.dropped));
    handleCommands(framed.texts);
}

void CatTS2000Emulator::handleCommands(const QList<QByteArray> &commands)
{
    // All replies of this read are collected in command order and written at once.
    QByteArray replies;
    for (const QByteArray &command : commands) {
        const CatTS2000Protocol::Outcome outcome = CatTS2000Protocol::handle(command, m_radio);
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
    // When the reports were just taken this does nothing. Otherwise, since input has just come, it
    // starts m_reportTimer for about the whole idle interval (300 ms by default).
    scheduleReports();
}

void CatTS2000Emulator::perform(const QByteArray &command, const CatTS2000Protocol::Outcome &outcome)
{
    using Action = CatTS2000Protocol::Action;
    switch (outcome.action) {
    case Action::None:
        break;
    case Action::SetFrequency:
        emit freqVfoA(outcome.frequency);
        break;
    case Action::TxOn:
        emit setTxOn();
        break;
    case Action::TxOff:
        emit setTxOff();
        break;
    case Action::ModeIgnored:
        LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO << " " << quotedBytes(command));
        break;
    case Action::BadFrequency:
        LOG4CPLUS_WARN(m_logger, "Ignoring a frequency that is no number: " << quotedBytes(command));
        break;
    case Action::Unknown:
        // As a radio that does not know the command: no answer, the CAT program times out.
        m_unknownCommands->write("UNKNOWN" + escapedBytes(command));
        break;
    }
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
    // Errors other than a vanished device are only logged, and the port stays as it is.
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
    m_radio.power = 1;
}

void CatTS2000Emulator::radioIsOff()
{
    m_radio.power = 0;
}

void CatTS2000Emulator::setVfoA(int freq)
{
    m_radio.vfoA = freq;
    queueReport(CatTS2000Protocol::frequencyReport(freq));
}

void CatTS2000Emulator::setModeA(RadioInterface::Modulation mode)
{
    // A modulation without a TS-2000 code keeps the current code. USB gives 2 and the report
    // "MD2;".
    m_radio.mode = CatTS2000Protocol::modeCode(mode, m_radio.mode);
    queueReport(CatTS2000Protocol::modeReport(m_radio.mode));
}

void CatTS2000Emulator::txOn()
{
    m_radio.transmit = 1;
}

void CatTS2000Emulator::txOff()
{
    m_radio.transmit = 0;
}

void CatTS2000Emulator::queueReport(const QByteArray &report)
{
    // Nothing is queued while no port is open, so no reports pile up for a port opened later.
    if (!m_port || !m_port->isOpen())
        return;
    // A newer report with the same word replaces the waiting one in its place in the queue, so a
    // quick run of changes sends only the last.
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
    // This runs only when the timer is idle, because a running timer will call
    // sendReportsWhenQuiet itself.
    if (!m_reports.isEmpty() && !m_reportTimer->isActive())
        sendReportsWhenQuiet();
}

void CatTS2000Emulator::sendReportsWhenQuiet()
{
    if (m_reports.isEmpty())
        return;
    // With no input yet, the line counts as silent long enough. With a 300 ms idle interval and
    // the last read 120 ms ago, silentMs is 120 and the timer runs for 180 ms.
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
    // A failing ioctl counts as no input waiting.
    return ::ioctl(int(m_port->handle()), FIONREAD, &waiting) == 0 && waiting > 0;
}

QByteArray CatTS2000Emulator::takeReports()
{
    QByteArray reports;
    // Reports leave in queue order as one block, and the queue is emptied.
    for (const QByteArray &report : std::as_const(m_reports))
        reports += report;
    m_reports.clear();
    return reports;
}

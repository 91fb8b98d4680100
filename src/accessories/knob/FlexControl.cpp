/*
 * Runs the knob on the thread it lives in. initialize watches the device folder and arms a
 * discovery timer. Each timer round lists the serial ports and opens the first one with the knob's
 * USB identifiers at 57600 baud, 8 data bits and two stop bits. Bytes from the knob are split into
 * ';'-ended messages, and FlexControlDial turns each into a new VFO A frequency that is emitted
 * and recorded as sent; currentFreq checks those records before adopting an announced frequency. A
 * port error that means the device has gone closes the port and arms discovery again, and finilase
 * stops the timer, closes the port and ends the thread's event loop.
 */
#include "FlexControl.h"

#include "Config.h"
#include "FlexControlDial.h"
#include "QuotedBytes.h"
#include "SerialPorts.h"

#include <QThread>
#include <QTimerEvent>

#include <log4cplus/loggingmacros.h>

FlexControl::FlexControl(QObject *parent)
    : QObject(parent)
    , m_logger(log4cplus::Logger::getInstance("FlexControl"))
{}

FlexControl::~FlexControl() = default;

void FlexControl::setPortLister(SerialPortLister lister)
{
    m_portLister = std::move(lister);
}

void FlexControl::setDiscoveryInterval(int milliseconds)
{
    m_discoveryIntervalMs = milliseconds;
}

void FlexControl::setDeviceFolder(const QString &folder)
{
    m_deviceFolder = folder;
}

void FlexControl::initialize()
{
    LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO);
    // Without a configuration the step keeps its default, Step10.
    if (const Config *config = Config::instance())
        m_step = config->step();
    // A repeated initialize starts from scratch: no timer or port of an earlier run is left
    // behind.
    stopDiscoveryTimer();
    closePort();
    watchDeviceFolder();
    startDiscoveryTimer();
}

void FlexControl::watchDeviceFolder()
{
    if (!m_deviceWatcher) {
        m_deviceWatcher = new QFileSystemWatcher(this);
        connect(m_deviceWatcher, &QFileSystemWatcher::directoryChanged, this,
                &FlexControl::deviceFolderChanged);
    }
    // addPath returns false for a folder that is already watched, so directories() is checked
    // first; otherwise a second initialize would mark the watch as lost.
    m_watchingDevices = m_deviceWatcher->directories().contains(m_deviceFolder)
                        || m_deviceWatcher->addPath(m_deviceFolder);
    if (!m_watchingDevices)
        LOG4CPLUS_WARN(m_logger, "Cannot watch " << m_deviceFolder.toStdString()
                                                 << " for devices; looking for the knob every "
                                                 << m_discoveryIntervalMs << " ms");
}

void FlexControl::deviceFolderChanged()
{
    // A device node appears before its permissions are set, so discovery waits an interval.
    if (!m_port && !m_timerId)
        startDiscoveryTimer();
}

void FlexControl::startDiscoveryTimer()
{
    // timerEvent stops this timer at every round and starts it again only when another round is
    // needed, so a zero m_timerId means no round is pending.
    m_timerId = startTimer(m_discoveryIntervalMs, Qt::CoarseTimer);
}

void FlexControl::stopDiscoveryTimer()
{
    if (m_timerId)
        killTimer(m_timerId);
    m_timerId = 0;
}

void FlexControl::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timerId)
        return QObject::timerEvent(event);
    stopDiscoveryTimer();
    // With a port open nothing is listed; the timer then keeps running only while the folder
    // cannot be watched.
    const bool knobWouldNotOpen = !m_port && discover();
    if (knobWouldNotOpen || !m_watchingDevices)
        startDiscoveryTimer();
}

bool FlexControl::discover()
{
    const QList<SerialPortEntry> ports = m_portLister();
    for (const SerialPortEntry &port : ports) {
        // Only the first knob listed is tried. A true result means it is there but did not open,
        // so the next round tries it again.
        if (FlexControlDial::isKnob(port))
            return !open(port);
    }
    return false;
}

bool FlexControl::open(const SerialPortEntry &knob)
{
    LOG4CPLUS_INFO(m_logger,
                   Q_FUNC_INFO << " Found flex control at port " << knob.serialNumber.toStdString());
    // Any earlier port and its partial text go first.
    closePort();
    m_port = new QSerialPort(knob.portName, this);
    m_port->setBaudRate(QSerialPort::Baud57600, QSerialPort::AllDirections);
    m_port->setStopBits(QSerialPort::TwoStop);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setParity(QSerialPort::NoParity);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    if (!m_port->open(QIODevice::ReadWrite)) {
        LOG4CPLUS_ERROR(m_logger, Q_FUNC_INFO << "open device error: " << m_port->errorString().toStdString()
                                              << ". Device path" << knob.portName.toStdString());
        // The unopened port is disposed of, leaving m_port null so that timerEvent and
        // deviceFolderChanged treat the knob as not open.
        closePort();
        return false;
    }
    connect(m_port, &QSerialPort::errorOccurred, this, &FlexControl::error);
    connect(m_port, &QSerialPort::readyRead, this, &FlexControl::readyRead);
    LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO << " opened " << knob.portName.toStdString());
    return true;
}

void FlexControl::closePort()
{
    // Half a message from a closed port must not join the first bytes of the next one.
    m_framer.clear();
    disposeOfSerialPort(m_port);
}

void FlexControl::readyRead()
{
    if (!m_port)
        return;
    const QByteArray bytes = m_port->readAll();
    LOG4CPLUS_TRACE(m_logger, Q_FUNC_INFO << " " << quotedBytes(bytes));
    // The framer returns the complete messages and any text it had to drop.
    const CommandFramer::Result framed = m_framer.feed(bytes);
    if (!framed.dropped.isEmpty())
        LOG4CPLUS_WARN(m_logger, "Dropped text without \";\": " << quotedBytes(framed.dropped));
    for (const QByteArray &message : framed.texts) {
        // Example: at 14000000 with step 10, "U03" gives 14000030. A step of 0 or less gives no
        // frequency, and the message is skipped.
        const std::optional<int> tuned = FlexControlDial::turn(message, m_frequency, m_step);
        if (!tuned) {
            LOG4CPLUS_WARN(m_logger, "Tuning step " << m_step << " cannot move the frequency; "
                                                    << quotedBytes(message) << " ignored");
            continue;
        }
        m_frequency = *tuned;
        // Recorded before the signal, so the announcement that comes back for this frequency is
        // recognised in currentFreq.
        m_sentFrequencies.asked(m_frequency);
        emit freqVfoAChanged(m_frequency);
    }
}

void FlexControl::error(QSerialPort::SerialPortError e)
{
    if (e == QSerialPort::NoError)
        return;
    LOG4CPLUS_ERROR(m_logger, Q_FUNC_INFO << "Error " << int(e));
    if (serialPortIsGone(e)) {
        LOG4CPLUS_ERROR(m_logger, "Device not found");
        // Unplugged: discovery picks the knob up again when it comes back.
        closePort();
        // With m_port now null, this arms discovery unless a round is already pending.
        deviceFolderChanged();
    }
}

void FlexControl::txOn()
{
    m_transmit = 1;
}

void FlexControl::txOff()
{
    m_transmit = 0;
}

void FlexControl::currentFreq(int freq)
{
    // m_sentFrequencies, fed by readyRead, decides whether this frequency becomes the base for the
    // next detent.
    if (m_sentFrequencies.settles(freq))
        m_frequency = freq;
}

void FlexControl::step(RadioInterface::Step step)
{
    m_step = step;
}

void FlexControl::finilase()
{
    stopDiscoveryTimer();
    closePort();
    // Ends the event loop of the thread this object lives in, after the port has been closed on
    // that thread.
    thread()->quit();
    LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO);
}

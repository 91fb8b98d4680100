/*
 * Emulates a Winkey keyer on the serial port named by the winkeyPort setting. Bytes the logging
 * program writes are gathered and decoded; the decoder's replies go back on the port, and its
 * speeds, buffer clears and CW text leave as signals. A change of the setting reopens the port
 * through initialize. finilase closes the port and quits the owning thread, so it must run in that
 * thread.
 */
#include "WinkeyEmulator.h"

#include "Config.h"
#include "WinkeyDecoder.h"

#include <QMetaEnum>
#include <QThread>

#include <log4cplus/loggingmacros.h>

WinkeyEmulator::WinkeyEmulator()
    : m_logger(log4cplus::Logger::getInstance("WinkeyEmulator"))
{
    if (Config *config = Config::instance()) {
        connect(config, &Config::winkeyPortChanged, this, &WinkeyEmulator::initialize);
        // A speed set by the logging program becomes the stored CW speed.
        connect(this, &WinkeyEmulator::winkeyWpm, config, &Config::setCwxWPM);
    }
}

WinkeyEmulator::~WinkeyEmulator()
{
    delete m_port;
}

QString WinkeyEmulator::portName() const
{
    return m_port ? m_port->portName() : QString();
}

void WinkeyEmulator::initialize()
{
    LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO);
    closePort();
    const Config *config = Config::instance();
    const QString name = config ? config->winkeyPort() : QString();
    if (name.isEmpty())
        return;

    // The port has no parent; closePort or the destructor disposes of it. It is kept even when
    // opening fails, so portName still gives the configured name while nothing is read or written.
    m_port = new QSerialPort(name);
    m_port->setBaudRate(QSerialPort::Baud9600, QSerialPort::AllDirections);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setStopBits(QSerialPort::TwoStop);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    connect(m_port, &QSerialPort::readyRead, this, &WinkeyEmulator::readyRead);
    if (m_port->open(QIODevice::ReadWrite)) {
        connect(m_port, &QSerialPort::errorOccurred, this, &WinkeyEmulator::error);
    } else {
        LOG4CPLUS_ERROR(m_logger, Q_FUNC_INFO << " open device error: " << m_port->errorString().toStdString()
                                              << ". Device path" << name.toStdString());
    }
}

void WinkeyEmulator::finilase()
{
    LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO);
    closePort();
    thread()->quit();
}

void WinkeyEmulator::closePort()
{
    if (!m_port)
        return;
    if (m_port->isOpen())
        m_port->close();
    // Cutting the port's connections before deleteLater stops any signal still queued from the old
    // port from reaching this object.
    m_port->disconnect(this);
    m_port->deleteLater();
    m_port = nullptr;
}

void WinkeyEmulator::readyRead()
{
    if (!m_port)
        return;
    // Bytes are appended to m_input rather than replacing it, so what earlier reads left there
    // comes before the new bytes for the decoder.
    m_input.append(m_port->readAll());
    const WinkeyDecoder::Result result = WinkeyDecoder::decode(m_input, m_clearCounter);
    // A one-byte reply goes out through the single-byte write, and longer ones through sendToPort,
    // which also logs them in hex.
    for (const QByteArray &reply : result.replies) {
        if (reply.size() == 1)
            sendToPortChar(reply.at(0));
        else
            sendToPort(reply);
    }
    for (const int rejected : result.rejectedSpeeds) {
        LOG4CPLUS_WARN(m_logger, Q_FUNC_INFO << " speed byte " << rejected
                                             << " is no speed of this keyer; the speed stays " << m_speed);
    }
    // Speeds are stored and emitted in order, so the last one of this read becomes the stored CW
    // speed. Warnings for rejected bytes come first, so they show the speed from before this read.
    for (const int speed : result.speeds) {
        m_speed = speed;
        emit winkeyWpm(speed);
    }
    for (int i = 0; i < result.clears; ++i)
        emit winkeyClearBuffer();
    if (!result.text.isEmpty()) {
        LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO << " CW text " << result.text.toStdString());
        emit winkeyText(QString::fromUtf8(result.text));
    }
}

void WinkeyEmulator::error(QSerialPort::SerialPortError e)
{
    LOG4CPLUS_DEBUG(m_logger,
                    Q_FUNC_INFO << " " << QMetaEnum::fromType<QSerialPort::SerialPortError>().valueToKey(e));
}

void WinkeyEmulator::sendToPort(const QByteArray &bytes)
{
    LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO << " " << bytes.toHex(' ').toStdString());
    if (!bytes.isEmpty() && m_port)
        m_port->write(bytes);
}

void WinkeyEmulator::sendToPortChar(char byte)
{
    if (m_port)
        m_port->write(&byte, 1);
}

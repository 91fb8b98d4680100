/*
 * Describes a serial line's settings as text of the form "57600 baud 8N2, no flow control". The
 * settings come from one of two sources: the termios of a descriptor this process holds on a
 * device, or what a QSerialPort was given. Each path reduces its source to baud text, data bits, a
 * parity letter, stop bits and flow text. Both then share described() for the wording.
 * ofOpenPortOf reads the port objects through callInThreadOf, inside the owner's thread.
 */
#include "SerialLineSettings.h"

#include "CrossThreadCall.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPort>

#include <termios.h>

namespace {

// The termios speed constants are not the baud numbers themselves, so each one is mapped; a speed
// outside this list gives -1, which then shows up as -1 in the text.
int baudOf(speed_t speed)
{
    switch (speed) {
    case B1200:
        return 1200;
    case B2400:
        return 2400;
    case B4800:
        return 4800;
    case B9600:
        return 9600;
    case B19200:
        return 19200;
    case B38400:
        return 38400;
    case B57600:
        return 57600;
    case B115200:
        return 115200;
    default:
        return -1;
    }
}

int dataBitsOf(tcflag_t cflag)
{
    // CSIZE masks the data-size bits; any value other than CS5, CS6 or CS7 counts as 8.
    switch (cflag & CSIZE) {
    case CS5:
        return 5;
    case CS6:
        return 6;
    case CS7:
        return 7;
    default:
        return 8;
    }
}

QChar parityOf(tcflag_t cflag)
{
    if (!(cflag & PARENB))
        return 'N';
    // PARENB turns parity on, and PARODD then chooses odd over even.
    return (cflag & PARODD) ? 'O' : 'E';
}

QString flowControlOf(const termios &settings)
{
    QStringList flow;
    if (settings.c_cflag & CRTSCTS)
        flow << "RTS/CTS";
    // Either IXON or IXOFF counts as XON/XOFF; with hardware flow control also set, the text reads
    // "RTS/CTS and XON/XOFF".
    if (settings.c_iflag & (IXON | IXOFF))
        flow << "XON/XOFF";
    return flow.isEmpty() ? QStringLiteral("no flow control") : flow.join(" and ");
}

QString described(const QString &baud, int dataBits, QChar parity, int stopBits, const QString &flow)
{
    // For example, "57600", 8, 'N', 2 and "no flow control" give "57600 baud 8N2, no flow
    // control".
    return QStringLiteral("%1 baud %2%3%4, %5").arg(baud).arg(dataBits).arg(parity).arg(stopBits).arg(flow);
}

QChar parityOf(QSerialPort::Parity parity)
{
    switch (parity) {
    case QSerialPort::NoParity:
        return 'N';
    case QSerialPort::EvenParity:
        return 'E';
    case QSerialPort::OddParity:
        return 'O';
    case QSerialPort::SpaceParity:
        return 'S';
    // Any other parity, mark parity among them, gives 'M'.
    default:
        return 'M';
    }
}

QString flowControlOf(QSerialPort::FlowControl flow)
{
    switch (flow) {
    case QSerialPort::NoFlowControl:
        return QStringLiteral("no flow control");
    case QSerialPort::HardwareControl:
        return QStringLiteral("RTS/CTS");
    // Software flow control and any other value give XON/XOFF.
    default:
        return QStringLiteral("XON/XOFF");
    }
}

} // namespace

QString SerialLineSettings::ofOpenDevice(const QString &device)
{
    // canonicalFilePath follows links and is empty for a path that does not exist; an empty target
    // matches no descriptor, so the result is "not open".
    const QString target = QFileInfo(device).canonicalFilePath();
    // Each entry is a link named by a descriptor number and points at the file that descriptor has
    // open.
    const QFileInfoList descriptors = QDir("/proc/self/fd").entryInfoList(QDir::Files | QDir::System);
    for (const QFileInfo &descriptor : descriptors) {
        if (target.isEmpty() || descriptor.symLinkTarget() != target)
            continue;
        termios settings{};
        // A descriptor that is not a terminal fails tcgetattr and is skipped, so the search goes
        // on to the next one.
        if (::tcgetattr(descriptor.fileName().toInt(), &settings) != 0)
            continue;
        const int in = baudOf(::cfgetispeed(&settings));
        const int out = baudOf(::cfgetospeed(&settings));
        // Equal speeds give one number, such as "57600"; unequal ones give input first, as in
        // "9600/57600".
        const QString baud = in == out ? QString::number(out) : QStringLiteral("%1/%2").arg(in).arg(out);
        return described(baud, dataBitsOf(settings.c_cflag), parityOf(settings.c_cflag),
                         (settings.c_cflag & CSTOPB) ? 2 : 1, flowControlOf(settings));
    }
    return QStringLiteral("not open");
}

QString SerialLineSettings::ofPort(const QSerialPort &port)
{
    const qint32 in = port.baudRate(QSerialPort::Input);
    const qint32 out = port.baudRate(QSerialPort::Output);
    const QString baud = in == out ? QString::number(out) : QStringLiteral("%1/%2").arg(in).arg(out);
    return described(baud, int(port.dataBits()), parityOf(port.parity()),
                     port.stopBits() == QSerialPort::TwoStop ? 2 : 1, flowControlOf(port.flowControl()));
}

QString SerialLineSettings::ofOpenPortOf(QObject *owner)
{
    QString settings = QStringLiteral("not open");
    callInThreadOf(owner, [&] {
        // When more than one port is open, the last one found gives the result.
        for (const QSerialPort *port : owner->findChildren<QSerialPort *>()) {
            if (port->isOpen())
                settings = ofPort(*port);
        }
    });
    return settings;
}

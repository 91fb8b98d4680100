#pragma once

#include "CommandFramer.h"
#include "FrequencyRequests.h"
#include "RadioInterface.h"
#include "SerialPortEntry.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QSerialPort>

#include <log4cplus/logger.h>

// Tunes VFO A with a FlexControl USB knob. Finds the knob by its USB identifiers (there is no
// setting for its port), turns each detent into a step of the panel's tuning step and reports
// the new frequency. A knob unplugged is closed, so plugging it back in picks it up again.
//
// Listing the system's serial ports costs several milliseconds of processor time, so the ports
// are not listed on a clock while the program idles: once shortly after start, then a discovery
// interval after each change of the folder where device nodes appear. Only a knob that is listed
// but cannot be opened (no permission yet, just plugged in) is looked for again each interval.
//
// The panel shows each new frequency and announces it back; while the knob turns quickly, that
// announcement comes after the next detent has already moved on. An announcement of one of
// the knob's own earlier frequencies is therefore not taken over (the next detent would step
// from a stale value and the turn would lose detents); any other frequency is.
class FlexControl : public QObject
{
    Q_OBJECT

public:
    static constexpr int defaultDiscoveryIntervalMs = 1000;

    explicit FlexControl(QObject *parent = nullptr);
    ~FlexControl() override;

    // Set before the thread starts.
    void setPortLister(SerialPortLister lister);
    void setDiscoveryInterval(int milliseconds);
    void setDeviceFolder(const QString &folder);

signals:
    void freqVfoAChanged(int freq);

public slots:
    void initialize();
    void finilase();
    void readyRead();
    void error(QSerialPort::SerialPortError e);
    void txOn();
    void txOff();
    void currentFreq(int freq);
    void step(RadioInterface::Step step);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void startDiscoveryTimer();
    void stopDiscoveryTimer();
    void watchDeviceFolder();
    void deviceFolderChanged();
    // Whether a knob is listed that could not be opened.
    bool discover();
    bool open(const SerialPortEntry &knob);
    void closePort();

    QSerialPort *m_port = nullptr;
    int m_timerId = 0;
    int m_transmit = 0;
    int m_frequency = 0;
    int m_step = RadioInterface::Step10;
    CommandFramer m_framer;
    // Frequencies sent that the panel has not announced back yet.
    FrequencyRequests m_sentFrequencies;
    SerialPortLister m_portLister = &SerialPortEntry::systemPorts;
    int m_discoveryIntervalMs = defaultDiscoveryIntervalMs;
    QString m_deviceFolder = QStringLiteral("/dev");
    QFileSystemWatcher *m_deviceWatcher = nullptr;
    bool m_watchingDevices = false;
    log4cplus::Logger m_logger;
};

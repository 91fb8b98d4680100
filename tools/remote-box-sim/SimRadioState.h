#pragma once

#include "Task.h"

#include <QList>
#include <QMap>
#include <QStringList>
#include <QVariant>

// The state of the simulated transceiver and of the box's own configuration. It applies the
// client's commands and says what the box reports back; it knows nothing of sockets or time,
// so the control side and the datagram side of the box share one state.
class SimRadioState
{
public:
    explicit SimRadioState(const QString &boxVersion);

    // Everything the box reports after a login: its version, configuration and the radio's state.
    QList<TaskPtr> initialReports() const;

    // Applies a command for the radio, the antenna switcher, the configuration or the keyer's
    // speed and returns the box's reports. A task this state does not own gives no report.
    QList<TaskPtr> apply(const Task &task);

    // One power and one SWR reading, as the box sends them while transmitting.
    QList<TaskPtr> meterReadings();

    // A small tar archive with the box's log, as sent in answer to a log request.
    QByteArray logArchive() const;

    bool powered() const { return m_powered; }

    bool transmitting() const { return m_tx; }

    // The transmitter goes off without an operator's command (nobody is there to be told).
    void stopTransmitting() { m_tx = false; }

    int wpm() const { return m_wpm; }

    // The speeds the keyer keys at: a speed asked for outside them is keyed at the nearest one.
    void setWpmRange(int lowest, int highest);
    // The keyer's speed turned at the box itself; what the box reports.
    QList<TaskPtr> turnWpm(int wpm);

    int freqVfoA() const { return m_vfoA; }

    // The mode the radio starts in (RadioInterface::Modulation values).
    void setModulation(int mode) { m_mode = mode; }

    // One of the box's configuration values (CommandsRemoteSettings), invalid when it has none.
    QVariant setting(uint32_t command) const { return m_settings.value(command); }

private:
    QList<TaskPtr> applyRadio(Protocol::CommandsRadioSettings command, const QVariant &value);
    QList<TaskPtr> applyAntenna(Protocol::CommandsAntennaSwitcher command, const QVariant &value);
    QList<TaskPtr> applySetting(uint32_t command, const QVariant &value);
    QList<TaskPtr> radioReports() const;

    QString m_boxVersion;
    QMap<uint32_t, QStringList> m_lists;
    QMap<uint32_t, QVariant> m_settings;

    bool m_powered = true;
    int m_vfoA = 14074000;
    int m_vfoB = 7074000;
    int m_mode = 3; // USB
    int m_band = 4; // 20 m
    bool m_att = false;
    bool m_pre = false;
    bool m_split = false;
    bool m_tx = false;
    int m_antenna = 1;
    bool m_autoAntenna = false;
    int m_wpm = 20;
    int m_lowestWpm = 5;
    int m_highestWpm = 60;
    unsigned m_meterTick = 0;
};

#pragma once

#include "RadioInterface.h"
#include "Task.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

#include <log4cplus/logger.h>

// Keeps the remote transmitter from being left on. Follows which local sources hold transmit
// (the panel's push-to-talk, a TCI program, a CAT program, a program on the rigctld server, the
// foot switch, the paddle, CW text the box has still to key) and whether the box reports transmitting, and
// switches the transmitter off by itself:
// - after the transmit time-out of continuous transmission: every source is released too, and
//   must be keyed anew to transmit again;
// - when the box reports transmitting after the link came back although nothing here has keyed
//   it since (a transmission left on when the link or the program went).
// The way out is the application's (it waits for the box); leave() only releases the sources.
// Lives in the main thread; the sources' signals arrive there queued.
class TransmitGuard : public QObject
{
    Q_OBJECT

public:
    enum Source : unsigned {
        Panel = 1u << 0,
        Tci = 1u << 1,
        Cat = 1u << 2,
        FootSwitch = 1u << 3,
        Paddle = 1u << 4,
        CwText = 1u << 5,
        Rigctl = 1u << 6,
    };

    static constexpr int defaultTimeoutMinutes = 3;

    explicit TransmitGuard(QObject *parent = nullptr);

    // Longest continuous transmission; zero: no limit. A transmission under way is measured
    // against the new limit at once.
    void setTimeout(std::chrono::milliseconds timeout);

    std::chrono::milliseconds timeout() const { return m_timeout; }

    // Whether a local source holds transmit or the box last reported transmitting.
    bool transmitting() const { return m_held != 0 || m_boxTransmits; }

    // Who holds transmit, for the log: "TCI, foot switch, the box"; "nothing" when none.
    QString holders() const;

signals:
    void sendTask(TaskPtr task);
    // Every source lets go: a program is told, a switch or paddle still closed keys nothing
    // until it has been let go, CW text not yet keyed is dropped.
    void releaseSources();
    // The transmitter was switched off from here, and why; seconds is the time-out's length.
    void transmitReleased(RadioInterface::TransmitRelease why, int seconds);

public slots:
    void setTimeoutMinutes(int minutes);

    void panelTxOn();
    void panelTxOff();
    void tciTxOn();
    void tciTxOff();
    void catTxOn();
    void catTxOff();
    void rigctlTxOn();
    void rigctlTxOff();
    void footSwitchPressed();
    void footSwitchReleased();
    // A paddle element ("." or "-") holds transmit until the pause that ends a character ("]]").
    void followPaddle(TaskPtr task);
    void followCwText(bool keying);

    // The box's reports and the link to it.
    void boxTxOn();
    void boxTxOff();
    void linkUp();
    void linkDown();

    // The program leaves: the sources are released and nothing is switched any more.
    void leave();

private:
    void hold(Source source);
    void release(Source source);
    // Starts or stops the time-out as transmission begins or ends.
    void followTransmission(bool wasTransmitting);
    void armTimeout();
    void timeOut();
    void sendTransmitOff(bool stopCw);

    unsigned m_held = 0;
    bool m_boxTransmits = false;
    bool m_linkUp = false;
    // A source keyed the transmitter since the link last came up: the box's transmit is ours.
    bool m_keyedSinceLinkUp = false;
    bool m_leaving = false;
    std::chrono::milliseconds m_timeout{std::chrono::minutes(defaultTimeoutMinutes)};
    QTimer m_timer;
    QElapsedTimer m_transmittingFor;
    log4cplus::Logger m_logger;
};

#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The vocabulary of the panel: "fromGui" carries the operator's commands out of the panel,
// "toGui" carries the radio's state into it. No state of its own, only signals.
class RadioInterface : public QObject
{
    Q_OBJECT
    QML_ELEMENT

public:
    enum Modulation { AM = 1, LSB = 2, USB = 3, CW = 4, FM = 5, NFM = 6, UNKN = 255 };
    Q_ENUM(Modulation)

    enum Band {
        Band160 = 0,
        Band80 = 1,
        Band40 = 2,
        Band30 = 3,
        Band20 = 4,
        Band17 = 5,
        Band15 = 6,
        Band12 = 7,
        Band10 = 8,
        Band6 = 9,
        Band2 = 10,
        Band70 = 11,
        BandLW = 100,
        BandMW = 101,
        Band200 = 102,
        Band100 = 103,
        Band60 = 104,
        Band11 = 105,
        BandUNKN = -1,
    };
    Q_ENUM(Band)

    enum Antenna { AUTO_ON = 241, AUTO_OFF = 240, A_OFF_ALL = 0, A1, A2, A3, A4, A5, A6, A7, A8 };
    Q_ENUM(Antenna)

    enum Step {
        Step1 = 1,
        Step10 = 10,
        Step50 = 50,
        Step100 = 100,
        Step250 = 250,
        Step500 = 500,
        Step1k = 1000,
        Step5k = 5000,
        Step9k = 9000,
    };
    Q_ENUM(Step)

    enum NetworkQuality { Excelent = 0, Good = 1, Mid = 2, Bad = 3, None = 4 };
    Q_ENUM(NetworkQuality)

    // Why the client switched the transmitter off by itself.
    enum TransmitRelease {
        // Continuous transmission reached the transmit time-out.
        TransmitTimedOut = 0,
        // The box still transmitted when the link came back, and nothing here held transmit.
        TransmitLeftOn = 1,
    };
    Q_ENUM(TransmitRelease)

    explicit RadioInterface(QObject *parent = nullptr);

    // Makes the enumerations usable as arguments of queued connections.
    static void registerMetaTypes();

signals:
    void turnOn();
    void turnOff();
    void changeFreqVfoA(int freqVfoA);
    void changeFreqVfoB(int freqVfoB);
    void attOn();
    void attOff();
    void preOn();
    void preOff();
    void splitOn();
    void splitOff();
    void ab();
    void aTob();
    void step(RadioInterface::Step step);
    void modulation(RadioInterface::Modulation mode);
    void band(RadioInterface::Band band);
    void antenna(RadioInterface::Antenna ant);
    void microphoneOff();
    void microphoneOn();
    void volumeOff();
    void volumeOn();
    void txOn();
    void txOff();
    void connectOn();
    void connectOff();
    void s_meter(int procent);
    void power_meter(int procent);
    void swr_meter(double swr);
    void signalLevel(RadioInterface::NetworkQuality level);
    void infoMessage(QString message);
    void saveLogs(QString filePath);
    // The box refused the login, for the reason it gives; the panel points the operator at the
    // settings that log in.
    void loginRefused(QString reason);
    // The client switched the transmitter off by itself; seconds is the time-out's length.
    void transmitReleased(RadioInterface::TransmitRelease why, int seconds);
    // The link's figures, once a second: "roundTripMs", "lossPercent", "jitterMs",
    // "bufferDepthMs", "rxKbps", "txKbps", "clockOffsetMs".
    void linkFigures(QVariantMap figures);
};

#pragma once

#include "FrequencyRequests.h"
#include "RadioInterface.h"
#include "Task.h"

#include <QString>

#include <log4cplus/logger.h>

// Joins the panel to the control channel: the operator's commands become tasks for the box,
// and the box's reports become radio state signals, emitted here and forwarded to the panel.
//
// A frequency display announces every change of its value on fromGui, also a change that a
// report of the box made: that is how the local programs and devices learn the box's
// frequency, and how a frequency they set reaches the box. A report therefore comes straight
// back here while it is being shown; it is not sent to the box again, or two requests in
// flight would be bounced between panel and box for ever.
class RadioEventManager : public RadioInterface
{
    Q_OBJECT

public:
    explicit RadioEventManager(QObject *parent = nullptr);

    // Commands come from fromGui, state goes to toGui; false when either is missing.
    bool init(RadioInterface *fromGui, RadioInterface *toGui);

    // Longest text from the box shown to the operator, in characters; longer ones are cut.
    static constexpr qsizetype shownTextLimit = 1000;
    static QString shownText(const QVariant &fromBox);

signals:
    void sendTask(TaskPtr task);

public slots:
    void handleTask(TaskPtr task);

    void handleTurnOn();
    void handleTurnOff();
    void handleChangeFreqVfoA(int freq);
    void handleChangeFreqVfoB(int freq);
    void handleAttOn();
    void handleAttOff();
    void handlePreOn();
    void handlePreOff();
    void handleSplitOn();
    void handleSplitOff();
    void handleAb();
    void handleATob();
    void handleStep(RadioInterface::Step step);
    void handleModulation(RadioInterface::Modulation mode);
    void handleBand(RadioInterface::Band band);
    void handleAntenna(RadioInterface::Antenna ant);
    void handleLoadLogsFromRemoteBox(QString filePath);
    void handleTxOn();
    void handleTxOff();
    void handleConnectOn();
    void handleConnectOff();

private:
    // One VFO's frequency: the requests on their way and the report being shown right now.
    struct Vfo
    {
        FrequencyRequests requests;
        bool showingReport = false;
        int shownReport = 0;
    };

    template<typename Command>
    void send(Protocol::Destination destination, Command command, const QVariant &data = {});
    void requestFrequency(Vfo &vfo, Protocol::CommandsRadioSettings command, int freq);
    void showFrequency(Vfo &vfo, void (RadioInterface::*shown)(int), int freq);
    void forgetFrequencyRequests();

    void handleClientTask(const Task &task);
    void handleAntennaSwitcherTask(const Task &task);
    void handleRadioSettingsTask(const Task &task);
    void handleRadioMeasurementTask(const Task &task);
    void writeLogArchive(const QByteArray &archive);

    QString m_logFilePath;
    Vfo m_vfoA;
    Vfo m_vfoB;
    log4cplus::Logger m_logger;
};

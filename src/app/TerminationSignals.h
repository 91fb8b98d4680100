#pragma once

#include <QObject>

class QSocketNotifier;

// SIGINT, SIGTERM and SIGHUP (the terminal or session it was started from has ended) end the
// event loop the way closing the main window does, so the program still switches the transmitter
// off, stops its workers and saves its settings on the way out.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    // Installs the signal handlers; call first thing in main. A signal that arrives before the
    // watcher exists is remembered.
    static void install();
    // True once one of the signals has arrived.
    static bool requested();

    // Watches for the signals on the application's thread; needs the application object.
    explicit TerminationSignals(QObject *parent = nullptr);

private:
    void handleSignal();

    QSocketNotifier *m_notifier = nullptr;
};

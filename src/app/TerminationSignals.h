#pragma once

#include <QObject>

class QSocketNotifier;

// SIGINT and SIGTERM end the event loop the way closing the main window does, so the program
// still stops its workers and saves its settings on the way out.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    // Installs the signal handlers; call first thing in main. A signal that arrives before the
    // watcher exists is remembered.
    static void install();
    // True once SIGINT or SIGTERM has arrived.
    static bool requested();

    // Watches for the signals on the application's thread; needs the application object.
    explicit TerminationSignals(QObject *parent = nullptr);

private:
    void handleSignal();

    QSocketNotifier *m_notifier = nullptr;
};

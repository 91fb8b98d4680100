#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// A running remote-box-sim, started with the given arguments (a test gives it "--port 0" and
// a free datagram port, so it never takes a port another test uses).
class SimulatedBox
{
public:
    explicit SimulatedBox(const QStringList &arguments);
    ~SimulatedBox();

    // The control port, once the box says where it listens; 0 when it does not.
    quint16 waitUntilListening(int timeoutMs = 5000);
    // Everything the box printed so far: one line per task it received ("recv ...") or sent
    // ("send ...").
    QString output();
    // Ends the box at once, as a box that loses its power or its network.
    void kill();
    // Stops the box where it stands, its connections open, as a box that hangs and never
    // answers; resume() lets it run on.
    void pause();
    void resume();

    // A UDP port number free on this machine right now, for the box's datagram side.
    static quint16 freeUdpPort();

private:
    QProcess m_process;
    QByteArray m_output;
};

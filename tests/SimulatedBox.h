#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// A running remote-box-sim on a free control port of its own, at 127.0.0.2 unless the extra
// arguments say otherwise, accepting user "op" with password "secret".
class SimulatedBox
{
public:
    explicit SimulatedBox(const QStringList &extraArguments = {});
    ~SimulatedBox();

    SimulatedBox(const SimulatedBox &) = delete;
    SimulatedBox &operator=(const SimulatedBox &) = delete;

    // The control port, once the box says where it listens; 0 when it does not.
    quint16 waitUntilListening();

    // Everything the box has printed so far: one line for each task it receives or sends.
    QString output();
    // How many of its lines contain the text.
    int count(const QString &text);

private:
    QProcess m_process;
    QByteArray m_output;
};

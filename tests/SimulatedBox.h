#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// A running remote-box-sim on 127.0.0.2, on free ports of its own, with the user "op" and the
// password "secret". Its output is one line for every task it receives or sends.
class SimulatedBox
{
public:
    static constexpr const char *address = "127.0.0.2";

    explicit SimulatedBox(const QStringList &extraArguments = {});
    ~SimulatedBox();

    SimulatedBox(const SimulatedBox &) = delete;
    SimulatedBox &operator=(const SimulatedBox &) = delete;

    // The control port, once the box says where it listens; 0 when it does not.
    quint16 waitUntilListening();
    // Everything the box printed so far.
    QString output();
    // The lines printed so far that contain the text, without their time stamps.
    QStringList lines(const QString &containing);

private:
    QProcess m_process;
    QByteArray m_output;
};

/*
 * Runs remote-box-sim as a child process and gathers its printed output into m_output. Every
 * reading method adds to that buffer, so nothing printed is lost between calls. waitUntilListening
 * finds the control port in the output. kill, pause and resume act on the process directly, and
 * the destructor kills it.
 */
#include "SimulatedBox.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QUdpSocket>

#include <csignal>

#include <sys/prctl.h>

SimulatedBox::SimulatedBox(const QStringList &arguments)
{
    m_process.setProgram(QStringLiteral(DZ_BINARY_DIR "/remote-box-sim"));
    m_process.setArguments(arguments);
    // With the channels merged, one buffer holds the lines of both streams in the order they were
    // written.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // The box ends with the test, also when the test is killed or crashes.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_process.start();
}

SimulatedBox::~SimulatedBox()
{
    kill();
}

quint16 SimulatedBox::waitUntilListening(int timeoutMs)
{
    static const QRegularExpression listening(QStringLiteral("Listening on [0-9.]+:(\\d+)"));
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        m_output += m_process.readAll();
        // The whole output is searched each round, because the line can arrive in pieces.
        const QRegularExpressionMatch match = listening.match(QString::fromUtf8(m_output));
        if (match.hasMatch())
            return static_cast<quint16>(match.captured(1).toUInt());
        m_process.waitForReadyRead(50);
    }
    return 0;
}

QString SimulatedBox::output()
{
    // Read straight from the pipe: a box started before the application object has no event
    // loop reading its output.
    do {
        m_output += m_process.readAll();
    } while (m_process.state() == QProcess::Running && m_process.waitForReadyRead(0));
    return QString::fromUtf8(m_output);
}

void SimulatedBox::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    // What was still in the pipe when the box died is kept for output().
    m_process.waitForFinished(5000);
    m_output += m_process.readAll();
}

void SimulatedBox::pause()
{
    if (m_process.state() == QProcess::Running)
        ::kill(static_cast<pid_t>(m_process.processId()), SIGSTOP);
}

void SimulatedBox::resume()
{
    if (m_process.state() == QProcess::Running)
        ::kill(static_cast<pid_t>(m_process.processId()), SIGCONT);
}

quint16 SimulatedBox::freeUdpPort()
{
    QUdpSocket probe;
    // Port 0 lets the system choose a free port; the probe socket closes on return.
    return probe.bind(QHostAddress::AnyIPv4, 0) ? probe.localPort() : 0;
}

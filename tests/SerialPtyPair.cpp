#include "SerialPtyPair.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

#include <csignal>
#include <sys/prctl.h>

SerialPtyPair::SerialPtyPair()
{
    // The pair ends with the test, also when the test is killed or crashes.
    m_socat.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_socat.setProcessChannelMode(QProcess::SeparateChannels);
    m_socat.start("socat", {"-d", "-d", "pty,raw,echo=0", "pty,raw,echo=0"});
    if (!m_socat.waitForStarted(5000))
        return;
    // socat names each end on its standard error, then says it runs.
    static const QRegularExpression pty("PTY is (\\S+)");
    QByteArray said;
    QDeadlineTimer deadline(10000);
    while (!said.contains("starting data transfer loop") && !deadline.hasExpired()
           && m_socat.state() == QProcess::Running) {
        m_socat.waitForReadyRead(static_cast<int>(qMin<qint64>(deadline.remainingTime(), 200)));
        said += m_socat.readAllStandardError();
    }
    auto ends = pty.globalMatch(QString::fromLocal8Bit(said));
    if (ends.hasNext())
        m_first = ends.next().captured(1);
    if (ends.hasNext())
        m_second = ends.next().captured(1);
}

SerialPtyPair::~SerialPtyPair()
{
    if (m_socat.state() != QProcess::NotRunning) {
        m_socat.terminate();
        if (!m_socat.waitForFinished(5000))
            m_socat.kill();
        m_socat.waitForFinished(5000);
    }
}

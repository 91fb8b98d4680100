/*
 * Keeps a socat process that links two raw pseudo-terminals into the pair's temporary folder;
 * plugIn() restarts it and polls until both links appear, and unplug() stops it and removes the
 * links.
 */
#include "PtyPair.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr int waitMs = 10000;

} // namespace

PtyPair::PtyPair()
{
    m_socat.setProgram(QStringLiteral("socat"));
    // Standard error is merged into the read channel, so diagnostics() also returns what the -d -d
    // options make socat log.
    m_socat.setProcessChannelMode(QProcess::MergedChannels);
    plugIn();
}

PtyPair::~PtyPair()
{
    unplug();
}

bool PtyPair::isPlugged() const
{
    return m_socat.state() == QProcess::Running && QFileInfo::exists(deviceEnd())
           && QFileInfo::exists(peerEnd());
}

bool PtyPair::plugIn()
{
    unplug();
    m_socat.setArguments(
            {"-d", "-d", "pty,raw,echo=0,link=" + deviceEnd(), "pty,raw,echo=0,link=" + peerEnd()});
    m_socat.start();
    const QDeadlineTimer deadline(waitMs);
    // Polls in 10 ms read waits for up to 10 s, and gives up at once if socat has already exited.
    while (!isPlugged() && !deadline.hasExpired()) {
        if (m_socat.state() == QProcess::NotRunning)
            return false;
        m_socat.waitForReadyRead(10);
    }
    return isPlugged();
}

void PtyPair::unplug()
{
    if (m_socat.state() != QProcess::NotRunning) {
        m_socat.terminate();
        // Killed only when terminate() has not ended it within the wait.
        if (!m_socat.waitForFinished(waitMs)) {
            m_socat.kill();
            m_socat.waitForFinished(waitMs);
        }
    }
    // A socat that was killed leaves its links behind.
    QFile::remove(deviceEnd());
    QFile::remove(peerEnd());
}

QString PtyPair::diagnostics()
{
    return QString::fromUtf8(m_socat.readAll());
}

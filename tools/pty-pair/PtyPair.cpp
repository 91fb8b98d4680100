/*
 * Runs socat as a child process that joins two pseudo-terminals and links them under names in a
 * private temporary folder. The constructor plugs in at once and the destructor unplugs; plugIn
 * restarts socat and polls until both links exist. socat's merged output stays buffered until
 * diagnostics drains it.
 */
#include "PtyPair.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <csignal>

#include <QFileInfo>
#include <sys/prctl.h>

namespace {

constexpr int startMs = 10000;

// QTemporaryDir replaces the trailing XXXXXX with characters that make each folder name unique.
QString folderTemplate()
{
    return QDir::tempPath() + "/dz-pty-XXXXXX";
}

} // namespace

PtyPair::PtyPair()
    : m_folder(folderTemplate())
{
    m_socat.setProgram("socat");
    m_socat.setProcessChannelMode(QProcess::MergedChannels);
    // The pair ends with its owner, also when the owner is killed or crashes.
    m_socat.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    plugIn();
}

PtyPair::~PtyPair()
{
    unplug();
}

QString PtyPair::endNamed(const QString &role) const
{
    // The link goes inside the folder and carries the folder's own unique name, e.g.
    // /tmp/dz-pty-ab12cd/dz-pty-ab12cd-peer.
    return m_folder.filePath(QFileInfo(m_folder.path()).fileName() + "-" + role);
}

bool PtyPair::isPlugged() const
{
    return m_socat.state() == QProcess::Running && QFileInfo::exists(deviceEnd())
           && QFileInfo::exists(peerEnd());
}

bool PtyPair::plugIn()
{
    // Stopping any running socat first lets plugIn also serve as a replug.
    unplug();
    m_socat.setArguments(
            {"-d", "-d", "pty,raw,echo=0,link=" + deviceEnd(), "pty,raw,echo=0,link=" + peerEnd()});
    m_socat.start();
    const QDeadlineTimer deadline(startMs);
    // Checks every 10 ms for up to startMs; a socat that exits early fails at once instead of
    // waiting out the deadline.
    while (!isPlugged() && !deadline.hasExpired()) {
        if (m_socat.state() == QProcess::NotRunning)
            return false;
        m_socat.waitForReadyRead(10);
    }
    return isPlugged();
}

void PtyPair::unplug()
{
    if (m_socat.state() == QProcess::NotRunning)
        return;
    m_socat.terminate();
    if (!m_socat.waitForFinished(startMs)) {
        m_socat.kill();
        m_socat.waitForFinished(startMs);
    }
    // socat removes its links on the way out; a killed one may leave them behind.
    QFile::remove(deviceEnd());
    QFile::remove(peerEnd());
}

QString PtyPair::diagnostics()
{
    return QString::fromUtf8(m_socat.readAll());
}

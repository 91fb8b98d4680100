#include "SimulatedBox.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

namespace {

constexpr int waitMs = 5000;

} // namespace

SimulatedBox::SimulatedBox(const QStringList &extraArguments)
{
    m_process.setProgram(QStringLiteral(DZ_BINARY_DIR "/remote-box-sim"));
    m_process.setArguments(QStringList{"--address", "127.0.0.2", "--port", "0", "--user", "op", "--password",
                                       "secret", "--reboot-ms", "300", "--meter-ms", "50"}
                           + extraArguments);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start();
}

SimulatedBox::~SimulatedBox()
{
    m_process.kill();
    m_process.waitForFinished(waitMs);
}

quint16 SimulatedBox::waitUntilListening()
{
    static const QRegularExpression listening(QStringLiteral("Listening on [0-9.]+:(\\d+)"));
    QDeadlineTimer deadline(waitMs);
    while (!deadline.hasExpired()) {
        m_output += m_process.readAll();
        const QRegularExpressionMatch match = listening.match(QString::fromUtf8(m_output));
        if (match.hasMatch())
            return static_cast<quint16>(match.captured(1).toUInt());
        m_process.waitForReadyRead(50);
    }
    return 0;
}

QString SimulatedBox::output()
{
    m_output += m_process.readAll();
    return QString::fromUtf8(m_output);
}

int SimulatedBox::count(const QString &text)
{
    return int(output().count(text));
}

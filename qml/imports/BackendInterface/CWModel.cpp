#include "CWModel.h"

#include "Config.h"
#include "ProtocolNames.h"

#include <log4cplus/loggingmacros.h>

using Protocol::CommandsCWX;

namespace {

QSet<QChar> sendableCharacters()
{
    const QString characters
            = QStringLiteral(".,=/qwertyuioplkjhgfdsazxcvbnm1234567890QWERTYUIOPLKJHGFDSAZXCVBNM ?!");
    return QSet<QChar>(characters.cbegin(), characters.cend());
}

// More speeds than this unanswered: the oldest were lost (sent while the link was down).
constexpr qsizetype speedsInFlightKept = 16;

} // namespace

CWModel::CWModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_sendable(sendableCharacters())
    , m_colors{{Queued, QStringLiteral("#cecece")},
               {Sent, QStringLiteral("#97d201")},
               {Mismatch, QStringLiteral("#ee1010")}}
    , m_logger(log4cplus::Logger::getInstance("CWModel"))
{}

int CWModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_symbols.size());
}

QVariant CWModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_symbols.size())
        return {};
    const Symbol &symbol = m_symbols.at(index.row());
    switch (role) {
    case TextRole:
        return QVariant::fromValue(symbol.character);
    case ColorRole:
        return m_colors.value(symbol.state);
    default:
        return {};
    }
}

Qt::ItemFlags CWModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsSelectable : Qt::NoItemFlags;
}

QHash<int, QByteArray> CWModel::roleNames() const
{
    return {{TextRole, "txt"}, {ColorRole, "col"}};
}

void CWModel::addText(const QString &text)
{
    QString filtered;
    filtered.reserve(text.size());
    for (const QChar c : text) {
        const QChar upper = c.toUpper();
        if (m_sendable.contains(upper))
            filtered.append(upper);
    }
    if (filtered.isEmpty())
        return;
    for (const QChar c : std::as_const(filtered))
        m_symbols.append({c, Queued});
    emit layoutChanged();
    send(CommandsCWX::Text, filtered);
    emit newText();
    followKeying();
}

void CWModel::addTransmitedChar(QChar c)
{
    if (m_echoPosition >= m_symbols.size())
        return;
    Symbol &symbol = m_symbols[m_echoPosition];
    symbol.state = symbol.character == c ? Sent : Mismatch;
    const QModelIndex changed = index(m_echoPosition);
    emit dataChanged(changed, changed);
    ++m_echoPosition;
    followKeying();
}

void CWModel::clean(bool all)
{
    if (all) {
        m_symbols.clear();
        m_echoPosition = 0;
        emit layoutChanged();
        followKeying();
        return;
    }
    // What the box has not keyed yet goes, and the box stops and forgets its own buffer.
    send(CommandsCWX::StopClearBuffer);
    forgetUnkeyed();
}

void CWModel::forgetUnkeyed()
{
    m_symbols.resize(std::min<qsizetype>(m_echoPosition, m_symbols.size()));
    emit layoutChanged();
    followKeying();
}

void CWModel::followKeying()
{
    if (isKeying() == m_keyingAnnounced)
        return;
    m_keyingAnnounced = isKeying();
    emit keyingChanged(m_keyingAnnounced);
}

void CWModel::clean()
{
    clean(false);
}

void CWModel::sendWpm(int value)
{
    // Only a speed the box takes is answered.
    if (value > 0) {
        m_speedsInFlight.append(value);
        if (m_speedsInFlight.size() > speedsInFlightKept)
            m_speedsInFlight.removeFirst();
    }
    send(CommandsCWX::Wpm, value);
}

void CWModel::sendCurrentWpm()
{
    // The link has just come up: nothing sent before will be answered.
    m_speedsInFlight.clear();
    if (Config *config = Config::instance())
        sendWpm(config->cwxWPM());
}

void CWModel::takeReportedWpm(int value)
{
    // A report of a speed sent earlier, while a newer one is on its way, would store the older
    // speed and send it again, and the two would chase each other for ever.
    const qsizetype answered = m_speedsInFlight.indexOf(value);
    if (answered >= 0)
        m_speedsInFlight.remove(0, answered + 1);
    if (!m_speedsInFlight.isEmpty()) {
        LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO << " speed " << value << " superseded by "
                                              << m_speedsInFlight.last() << ", on its way to the box");
        return;
    }
    if (Config *config = Config::instance())
        config->setCwxWPM(value);
}

void CWModel::handleTask(TaskPtr task)
{
    if (!task)
        return;
    switch (task->commandAs<CommandsCWX>()) {
    case CommandsCWX::Text: {
        const QString keyed = task->data().toString();
        for (const QChar c : keyed) {
            if (c != QLatin1Char(']'))
                addTransmitedChar(c.toUpper());
        }
        break;
    }
    case CommandsCWX::Wpm:
        // A changed speed goes back to the box once, through the settings' change signal.
        takeReportedWpm(task->data().toInt());
        break;
    case CommandsCWX::SequenceDashDot:
        LOG4CPLUS_WARN(m_logger, "Protocol::CommandsCWX::SequenceDashDot NOT RELEASED");
        break;
    default:
        const char *name = Protocol::commandName(Protocol::Destination::Cwx, task->command());
        LOG4CPLUS_WARN(m_logger, "Receive task without handle " << (name ? name : ""));
        break;
    }
}

void CWModel::send(CommandsCWX command, const QVariant &value)
{
    emit sendTask(std::make_shared<Task>(Protocol::Destination::Cwx, command, value));
}

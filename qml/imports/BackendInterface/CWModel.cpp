#include "CWModel.h"

#include "Config.h"
#include "ProtocolNames.h"

#include <log4cplus/loggingmacros.h>

#include <utility>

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
               {Mismatch, QStringLiteral("#ee1010")},
               {Unsent, QStringLiteral("#7f93c0")}}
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
    case StateRole:
        return static_cast<int>(symbol.state);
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
    return {{TextRole, "txt"}, {ColorRole, "col"}, {StateRole, "status"}};
}

int CWModel::minimumWpm()
{
    return 1;
}

int CWModel::maximumWpm()
{
    return Config::maximumWpm;
}

QString CWModel::sendable(const QString &text) const
{
    QString filtered;
    filtered.reserve(text.size());
    for (const QChar c : text) {
        const QChar upper = c.toUpper();
        if (m_sendable.contains(upper))
            filtered.append(upper);
    }
    return filtered;
}

void CWModel::addText(const QString &text)
{
    append(sendable(text));
}

void CWModel::addMessage(const QString &text)
{
    QString message = sendable(text);
    if (message.trimmed().isEmpty())
        return;
    const bool followsAWord = !m_symbols.isEmpty() && m_symbols.last().character != QLatin1Char(' ');
    if (followsAWord && !message.startsWith(QLatin1Char(' ')))
        message.prepend(QLatin1Char(' '));
    append(message);
}

void CWModel::append(const QString &filtered)
{
    if (filtered.isEmpty())
        return;
    // Without the link the text cannot go out: it is shown as not sent, and no echo will come.
    const State state = m_linkUp ? Queued : Unsent;
    for (const QChar c : filtered)
        m_symbols.append({c, state});
    if (!m_linkUp)
        m_echoPosition = static_cast<int>(m_symbols.size());
    emit layoutChanged();
    if (m_linkUp)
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
    if (m_linkUp)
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
    // A speed the box reported is the box's already: answering it would start an exchange
    // without end whenever the box does not keep the speed it is sent.
    if (m_storingReportedWpm)
        return;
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
    // The link has just come up: nothing sent before will be answered, and the box's own speed,
    // which it reports with the login, is on its way before the answer to this one.
    m_speedsInFlight.clear();
    m_greetingExpected = true;
    if (Config *config = Config::instance())
        sendWpm(config->cwxWPM());
}

void CWModel::takeReportedWpm(int value)
{
    // The box answers each speed it is sent, in order, with the speed it then keys at (which
    // may not be the one asked for). A report of a speed still on its way answers it and every
    // older one; any other report answers the oldest. While a newer speed is on its way, the
    // box's word is about to change again: only the last answer is stored.
    const qsizetype answered = m_speedsInFlight.indexOf(value);
    const bool greeting = std::exchange(m_greetingExpected, false);
    if (answered >= 0) {
        m_speedsInFlight.remove(0, answered + 1);
    } else if (greeting && !m_speedsInFlight.isEmpty()) {
        LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO << " speed " << value << " of the login, before the box read "
                                              << m_speedsInFlight.last());
        return;
    } else if (!m_speedsInFlight.isEmpty()) {
        m_speedsInFlight.removeFirst();
    }
    if (!m_speedsInFlight.isEmpty()) {
        LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO << " speed " << value << " superseded by "
                                              << m_speedsInFlight.last() << ", on its way to the box");
        return;
    }
    Config *config = Config::instance();
    if (!config)
        return;
    m_storingReportedWpm = true;
    config->setCwxWPM(value);
    m_storingReportedWpm = false;
}

void CWModel::handleConnectOn()
{
    if (m_linkUp)
        return;
    m_linkUp = true;
    emit linkUpChanged();
}

void CWModel::handleConnectOff()
{
    giveUpWaitingForEcho();
    if (!m_linkUp)
        return;
    m_linkUp = false;
    emit linkUpChanged();
}

void CWModel::giveUpWaitingForEcho()
{
    // Whatever the box had not keyed when the link went is gone with its buffer.
    const int first = m_echoPosition;
    const int last = static_cast<int>(m_symbols.size()) - 1;
    for (int row = first; row <= last; ++row)
        m_symbols[row].state = Unsent;
    m_echoPosition = static_cast<int>(m_symbols.size());
    if (first <= last)
        emit dataChanged(index(first), index(last));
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

#pragma once

#include "Task.h"

#include <QAbstractListModel>
#include <QChar>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <log4cplus/logger.h>

// The text buffer of the CW window. Typed text (or text from a keyer program) is filtered to what
// the box's keyer can send, sent to the box, and each character is coloured as the box reports
// it keyed: grey while waiting, green when the box keyed that very character, red otherwise.
// Text that never reached the box (typed while the link was down, or sent and not keyed before
// the link went) is marked unsent and is not matched against the box's echo.
// Also carries the keying speed between the settings and the box: the box's report of its speed
// is stored, never answered. GUI thread only.
class CWModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool linkUp READ linkUp NOTIFY linkUpChanged)
    Q_PROPERTY(int minimumWpm READ minimumWpm CONSTANT)
    Q_PROPERTY(int maximumWpm READ maximumWpm CONSTANT)

public:
    enum State { Queued = 0, Sent = 1, Mismatch = 2, Unsent = 3 };
    Q_ENUM(State)

    enum Roles { TextRole = Qt::UserRole, ColorRole, StateRole };

    struct Symbol
    {
        QChar character;
        State state = Queued;
    };

    explicit CWModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE void addText(const QString &text);
    // A stored message (the F-key memories): kept apart from the text before it by a blank.
    Q_INVOKABLE void addMessage(const QString &text);

    // Whether the box is logged in to: only then does text go out.
    bool linkUp() const { return m_linkUp; }

    // The speeds the keying speed may be set to, in words per minute.
    static int minimumWpm();
    static int maximumWpm();

    // Index of the first symbol the box has not reported yet.
    int echoPosition() const { return m_echoPosition; }

    // Whether text sent to the box is still to be keyed there.
    bool isKeying() const { return m_echoPosition < m_symbols.size(); }

    const QList<Symbol> &symbols() const { return m_symbols; }

public slots:
    void addTransmitedChar(QChar c);
    void clean(bool all);
    void clean();
    // Drops what the box has not keyed yet, without a word to the box (it has been told already).
    void forgetUnkeyed();
    void sendWpm(int value);
    void sendCurrentWpm();
    void handleTask(TaskPtr task);
    void handleConnectOn();
    void handleConnectOff();

signals:
    void sendTask(TaskPtr task);
    void newText();
    // Text began or ended waiting to be keyed by the box.
    void keyingChanged(bool keying);
    void linkUpChanged();

private:
    // The characters of text the keyer can send, in upper case.
    QString sendable(const QString &text) const;
    // Shows the filtered text and sends it while the link is up.
    void append(const QString &filtered);
    void send(Protocol::CommandsCWX command, const QVariant &value = QVariant());
    void takeReportedWpm(int value);
    // Announces a change of isKeying() since the last announcement.
    void followKeying();
    // Marks what still waits for the box's echo as unsent; the echo no longer looks at it.
    void giveUpWaitingForEcho();

    const QSet<QChar> m_sendable;
    const QHash<State, QString> m_colors;
    QList<Symbol> m_symbols;
    int m_echoPosition = 0;
    bool m_keyingAnnounced = false;
    // Speeds sent to the box and not yet reported back, oldest first.
    QList<int> m_speedsInFlight;
    // Set while a speed the box reported is being stored: the change is not sent back.
    bool m_storingReportedWpm = false;
    // Set when the link comes up, until the box's first report of its speed.
    bool m_greetingExpected = false;
    bool m_linkUp = false;
    log4cplus::Logger m_logger;
};

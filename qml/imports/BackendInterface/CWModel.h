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
// Also carries the keying speed between the settings and the box. GUI thread only.
class CWModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT

public:
    enum State { Queued = 0, Sent = 1, Mismatch = 2 };
    Q_ENUM(State)

    enum Roles { TextRole = Qt::UserRole, ColorRole };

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

signals:
    void sendTask(TaskPtr task);
    void newText();
    // Text began or ended waiting to be keyed by the box.
    void keyingChanged(bool keying);

private:
    void send(Protocol::CommandsCWX command, const QVariant &value = QVariant());
    void takeReportedWpm(int value);
    // Announces a change of isKeying() since the last announcement.
    void followKeying();

    const QSet<QChar> m_sendable;
    const QHash<State, QString> m_colors;
    QList<Symbol> m_symbols;
    int m_echoPosition = 0;
    bool m_keyingAnnounced = false;
    // Speeds sent to the box and not yet reported back, oldest first.
    QList<int> m_speedsInFlight;
    log4cplus::Logger m_logger;
};

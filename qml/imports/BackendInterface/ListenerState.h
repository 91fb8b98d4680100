#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Whether a server of the program that local programs connect to (the TCI server) listens, on
// which port, and why not: the server reports it from its own thread, the settings window shows
// it. GUI thread.
class ListenerState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool known READ known NOTIFY changed)
    Q_PROPERTY(bool listening READ listening NOTIFY changed)
    Q_PROPERTY(int port READ port NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)

public:
    explicit ListenerState(QObject *parent = nullptr);

    // False until the server has reported once.
    bool known() const { return m_known; }

    bool listening() const { return m_listening; }

    int port() const { return m_port; }

    // Why it does not listen, as the system said it; empty while it listens.
    QString problem() const { return m_problem; }

public slots:
    void update(bool listening, quint16 port, const QString &problem);

signals:
    void changed();

private:
    bool m_known = false;
    bool m_listening = false;
    int m_port = 0;
    QString m_problem;
};

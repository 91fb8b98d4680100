/*
 * Keeps the last reported state of a listener and announces each report.
 */
#include "ListenerState.h"

ListenerState::ListenerState(QObject *parent)
    : QObject(parent)
{}

void ListenerState::update(bool listening, quint16 port, const QString &problem)
{
    m_known = true;
    m_listening = listening;
    m_port = port;
    // A problem text is kept only while the listener is not listening. Every call emits changed,
    // even when nothing differs.
    m_problem = listening ? QString() : problem;
    emit changed();
}

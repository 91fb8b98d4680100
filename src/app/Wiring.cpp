/*
 * Backs Wiring::connect: each connection, made or not, becomes a Row naming both ends by label and
 * thread, and the signal and slot by the member names cut from DZ_WIRE's stringized text.
 */
#include "Wiring.h"

#include <QThread>

QString Wiring::memberName(const char *written)
{
    // The identifier after the last "::", so "qOverload<>(&CWModel::clean)" gives "clean".
    const QString text = QString::fromLatin1(written);
    const qsizetype scope = text.lastIndexOf(QLatin1String("::"));
    qsizetype at = scope < 0 ? 0 : scope + 2;
    // Skips a leading '&' and the like when there is no "::"; text without an identifier gives an
    // empty name.
    while (at < text.size() && !text.at(at).isLetterOrNumber() && text.at(at) != QLatin1Char('_'))
        ++at;
    qsizetype end = at;
    while (end < text.size() && (text.at(end).isLetterOrNumber() || text.at(end) == QLatin1Char('_')))
        ++end;
    return text.mid(at, end - at);
}

QString Wiring::objectLabel(const QObject *object)
{
    if (!object)
        return QString();
    return object->objectName().isEmpty() ? QString::fromLatin1(object->metaObject()->className())
                                          : object->objectName();
}

void Wiring::record(const QObject *sender, const char *signal, const QObject *receiver, const char *slot,
                    Qt::ConnectionType type, bool made)
{
    const auto threadOf = [](const QObject *object) {
        // A null object or thread gives an empty name, as does a thread that was never named.
        return object && object->thread() ? object->thread()->objectName() : QString();
    };
    m_rows.append({objectLabel(sender), threadOf(sender), memberName(signal), objectLabel(receiver),
                   threadOf(receiver), memberName(slot), type, made});
}

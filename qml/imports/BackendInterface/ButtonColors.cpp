/*
 * Reads a button state's three colours from a JSON colour group, falling back key by key to a
 * parent group's colours, and announces all three afterwards.
 */
#include "ButtonColors.h"

#include <QJsonValue>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

ButtonColors::ButtonColors(QObject *parent)
    : QObject(parent)
{}

bool ButtonColors::load(const QJsonObject &object, const ButtonColors *parent)
{
    struct Field
    {
        const char *key;
        QColor ButtonColors::*color;
    };

    // Member pointers let one loop treat the three keys alike.
    static constexpr Field fields[] = {
            {"text_color", &ButtonColors::m_text},
            {"background_color", &ButtonColors::m_background},
            {"border_color", &ButtonColors::m_border},
    };

    for (const Field &field : fields) {
        const QJsonValue value = object.value(QLatin1String(field.key));
        if (!value.isUndefined()) {
            // A value that is no colour name leaves the colour invalid: the file asked for it.
            this->*field.color = QColor::fromString(value.toString());
        } else if (parent) {
            this->*field.color = parent->*field.color;
        } else {
            LOG4CPLUS_ERROR(log4cplus::Logger::getInstance("Theme"),
                            "Cannot parse property '" << field.key << "'");
            // Colours already read for earlier keys stay changed, and no signal is emitted.
            return false;
        }
    }
    // Emitted every time, even when no colour changed.
    emit textChanged();
    emit backgroundChanged();
    emit borderChanged();
    return true;
}

/*
 * Pure functions for the FlexControl knob: recognising its port by USB identifiers and computing
 * where one knob message moves the frequency.
 */
#include "FlexControlDial.h"

#include <limits>

bool FlexControlDial::isKnob(const SerialPortEntry &port)
{
    return port.vendorId == vendorId && port.productId == productId;
}

std::optional<int> FlexControlDial::turn(const QByteArray &message, int frequency, int step)
{
    if (step <= 0)
        return std::nullopt;
    const char direction = message.isEmpty() ? '\0' : message.front();
    if (direction == 'U' || direction == 'D') {
        bool parsed = false;
        const int count = message.mid(1).toInt(&parsed);
        // Worked in 64 bits, because 2147483600 plus a shift of 100 would overflow an int. The
        // result is capped at the int maximum, and a drop below zero becomes 1, which alignToStep
        // turns into 0 for any step above 1.
        const qint64 shift = qint64(parsed ? count : 1) * step;
        qint64 moved = direction == 'U' ? qint64(frequency) + shift : qint64(frequency) - shift;
        if (moved < 0)
            moved = 1;
        frequency = int(qMin<qint64>(moved, std::numeric_limits<int>::max()));
    }
    return alignToStep(frequency, step);
}

int FlexControlDial::alignToStep(int frequency, int step)
{
    const int rest = frequency % step;
    if (rest > 0)
        return frequency - rest;
    return frequency < step ? 0 : frequency;
}

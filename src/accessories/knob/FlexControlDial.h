#pragma once

#include "SerialPortEntry.h"

#include <QByteArray>

#include <optional>

// The arithmetic of the FlexControl tuning knob, without its port: which port is the knob,
// and where one message of the knob puts VFO A.
class FlexControlDial
{
public:
    static constexpr quint16 vendorId = 0x2192;
    static constexpr quint16 productId = 0x0010;

    // Whether the port is the knob, by its USB identifiers.
    static bool isKnob(const SerialPortEntry &port);

    // The frequency after one message ("U", "U03", "D", "D05", or a button's message, which
    // leaves the frequency where it is), aligned to the step. None when the step is not above 0.
    static std::optional<int> turn(const QByteArray &message, int frequency, int step);

    // Down to a multiple of the step; a frequency below one step becomes 0. The step is above 0.
    static int alignToStep(int frequency, int step);
};

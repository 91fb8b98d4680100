#pragma once

#include "RadioInterface.h"

// What a local program is told of the radio: the two VFOs, the mode, split, transmit and power.
struct RadioState
{
    // The fields a program can read; each can be reported by the box or asked for by a program.
    enum class Field { VfoA, VfoB, Modulation, Split, Transmit, Power };
    static constexpr int fieldCount = 6;

    int vfoA = 0;
    int vfoB = 0;
    RadioInterface::Modulation modulation = RadioInterface::UNKN;
    bool split = false;
    bool transmit = false;
    bool powered = false;

    int value(Field field) const;
    void setValue(Field field, int value);

    bool operator==(const RadioState &other) const = default;
};

/*
 * Maps each RadioState field to its member, so callers can read and write the state one field at a
 * time as int. The three flags read back as 0 or 1, and any nonzero write sets them.
 */
#include "RadioState.h"

int RadioState::value(Field field) const
{
    switch (field) {
    case Field::VfoA:
        return vfoA;
    case Field::VfoB:
        return vfoB;
    case Field::Modulation:
        return modulation;
    case Field::Split:
        return split;
    case Field::Transmit:
        return transmit;
    case Field::Power:
        return powered;
    }
    // Reached only for a value outside the enum; such a field reads as 0.
    return 0;
}

void RadioState::setValue(Field field, int value)
{
    switch (field) {
    case Field::VfoA:
        vfoA = value;
        break;
    case Field::VfoB:
        vfoB = value;
        break;
    case Field::Modulation:
        // Any int is stored by cast, with no check against the known modulations.
        modulation = static_cast<RadioInterface::Modulation>(value);
        break;
    case Field::Split:
        // A nonzero value sets the flag, so setValue(Split, 5) followed by value(Split) gives 1.
        split = value != 0;
        break;
    case Field::Transmit:
        transmit = value != 0;
        break;
    case Field::Power:
        powered = value != 0;
        break;
    }
}

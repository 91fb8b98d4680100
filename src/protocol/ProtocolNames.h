#pragma once

#include "Protocol.h"

#include <cstdint>

// The names of the wire numbers, as logs print them; null for a number without a name.
namespace Protocol {

const char *destinationName(Destination destination);
const char *commandName(Destination destination, uint32_t command);

} // namespace Protocol

#pragma once

#include <vector>

// An owned, growable sequence of bytes. Audio crosses every boundary of the program as a Buffer:
// 16-bit signed little-endian PCM, mono, 48000 samples per second, or one Opus packet.
using Buffer = std::vector<unsigned char>;

#pragma once

#include <cstdint>
#include <vector>

// What a test needs to know of a stretch of 48 kHz mono audio: the pitch of the tone it carries
// and whether the tone has holes.
namespace ToneMeter {

// The tone's frequency in hertz from its rising zero crossings; 0 when there are fewer than two.
double frequency(const std::vector<std::int16_t> &samples, int from = 0, int to = -1);
double rms(const std::vector<std::int16_t> &samples, int from = 0, int to = -1);
// How many whole blocks of `blockSamples` (after `from`) are quieter than `minimumRms`.
int quietBlocks(const std::vector<std::int16_t> &samples, int blockSamples, double minimumRms, int from = 0);
std::vector<std::int16_t> tone(double hertz, int samples, double amplitude);

} // namespace ToneMeter

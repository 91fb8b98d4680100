#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// How deep the receive jitter buffer is kept when its length is set to "Auto": the rules alone,
// without a clock, a ring or a thread. It is told when each block of receive audio arrives (any
// steady clock, in microseconds) and how much audio was still waiting to be played then, and
// answers with the depth to prime to and whether one piece of the arriving block is to be
// spliced out to bring the depth down.
//
// A block's lateness is how much later it arrived than the earliest block of the last three
// seconds would have it, given the audio received in between. Concealed frames count as audio
// received with the frame that follows them: their audio only exists once that frame has come, so
// a lost frame is lateness the buffer must cover. The depth is the greatest lateness of the window
// plus a margin for the output's period and the threads' wake-ups: one late block raises it at
// once, and it falls only once that block has left the window. Running dry raises it by a further
// step that fades over the following seconds. Audio waiting beyond the depth is taken out one piece
// at a time, no more than one piece a tenth of a second, by the writer splicing it out where it is
// not heard; the buffer never grows by playing anything twice, only when it primes.
class AdaptiveJitterBuffer
{
public:
    // Three seconds of 20 ms frames.
    static constexpr int windowArrivals = 150;
    static constexpr int marginPieces = 8;
    // The depth until a second of arrivals has been seen, so a poor link does not run dry at once.
    static constexpr int initialPieces = 60;
    static constexpr int settledArrivals = 50;
    static constexpr int maxPieces = 400;
    static constexpr int dryStepPieces = 10;
    static constexpr std::int64_t dryStepFadeUs = 1'000'000;
    static constexpr std::int64_t shrinkIntervalUs = 100'000;
    static constexpr int shrinkHysteresisPieces = 2;
    // The lowest waiting level over the last half second decides whether audio waits beyond the depth.
    static constexpr int levelArrivals = 25;
    static constexpr std::int64_t newStreamPauseUs = 1'000'000;
    static constexpr std::int64_t pieceUs = 1000;

    struct Arrival
    {
        int depthPieces = initialPieces;
        // Leave one piece of this block out (the depth is too deep by at least one piece).
        bool spliceOnePiece = false;
    };

    // A block of `pieces` 1 ms pieces arrives at nowUs, while `waiting` pieces wait before it.
    Arrival arrived(std::int64_t nowUs, int pieces, std::size_t waiting);
    // The playback ran out of audio since the block before; told when the next block comes, at
    // nowUs. After a pause of the sender it is no sign of a shallow buffer and is ignored.
    void ranDry(std::int64_t nowUs);
    // The timing starts afresh (a new stream, a reset buffer); the depth reached is kept until
    // the new timing is known.
    void restart();

    int depthPieces() const { return m_depth; }

    // The greatest lateness of the window, in microseconds.
    std::int64_t latenessUs() const;

private:
    int dryBoost(std::int64_t nowUs);
    int lowestLevel() const;
    int computeDepth(std::int64_t nowUs);

    // Arrival time minus the media position of the block's start, for the window's blocks.
    std::array<std::int64_t, windowArrivals> m_delays{};
    int m_delayCount = 0;
    int m_delayNext = 0;
    std::array<int, levelArrivals> m_levels{};
    int m_levelCount = 0;
    int m_levelNext = 0;
    int m_arrivalsSinceRestart = 0;
    bool m_started = false;
    std::int64_t m_mediaUs = 0;
    std::int64_t m_lastArrivalUs = 0;
    std::int64_t m_lastSpliceUs = 0;
    int m_floor = initialPieces;
    int m_depth = initialPieces;
    int m_boost = 0;
    std::int64_t m_boostSinceUs = 0;
};

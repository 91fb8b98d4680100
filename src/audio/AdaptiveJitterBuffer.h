#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

// How deep the receive jitter buffer is kept when its length is set to "Auto": the rules alone,
// without a clock, a ring or a thread. It is told when each block of receive audio arrives (any
// steady clock, in microseconds) and how much audio was still waiting to be played then, and
// answers with the depth to prime to and whether one piece of the arriving block is to be
// spliced out to bring the depth down.
//
// A block's lateness is how much later it arrived than the earliest block of the last twenty
// seconds would have it, given the audio received in between. Concealed frames count as audio
// received with the frame that follows them: their audio only exists once that frame has come, so
// a lost frame is lateness the buffer must cover. The arrivals are kept as twenty seconds of a
// second each (50 frames), with each second's latest and earliest. The depth is a high percentile
// of the lateness plus a margin for the output's period and the threads' wake-ups: the greatest
// lateness of the last two to three seconds, or the second greatest of the twenty seconds' when
// that is more (the first second of a stream, when threads and devices are still waking, counts
// as recent only). So a late block raises the depth at once, and a lone event (one stall, however
// many blocks it held up) lets go of it after three seconds, while late blocks that come again and
// again (the runs of two lost frames a poor link brings every few seconds) hold it for twenty, and
// do not run the buffer dry each time. Losses are counted too: runs of lost frames longer than
// the window has seen still come on a lossy link (a run of three in a few minutes at 5 % loss),
// so the depth also covers the jitter of the frames that came plus the longest run of losses
// that the loss rate of the last two minutes makes more likely than once in ten minutes.
// Running dry raises the depth by a further step (half the lateness seen, 10 ms at least) that
// fades by 5 ms a second. Audio waiting beyond the depth (for a block on time) is taken out one
// piece at a time, no more than one piece in 50 ms, by the writer splicing it out where it is
// not heard; the buffer never grows by playing anything twice, only when it primes, so a stream
// starts at the fixed length's default and comes down to the depth.
class AdaptiveJitterBuffer
{
public:
    // Twenty seconds of 20 ms frames, a second each; the last three are the recent ones.
    static constexpr int secondArrivals = 50;
    static constexpr int windowSeconds = 20;
    static constexpr int recentSeconds = 3;
    static constexpr int lossWindowSeconds = 120;
    // Above the output's period (5.3 ms at 256 frames, JACK's usual).
    static constexpr int marginPieces = 6;
    // The depth until a second of arrivals has been seen: the fixed length's default. The buffer
    // only grows by priming, and comes down by splicing, so a poor link is best met from above.
    static constexpr int initialPieces = 100;
    static constexpr int settledArrivals = 50;
    static constexpr int maxPieces = 400;
    static constexpr int dryStepPieces = 10;
    // The step after running dry fades by one piece in this time.
    static constexpr std::int64_t dryStepFadeUs = 200'000;
    static constexpr std::int64_t shrinkIntervalUs = 50'000;
    static constexpr int shrinkHysteresisPieces = 2;
    // The lowest waiting level over the last half second (what waited for an on-time block) decides
    // whether audio waits beyond the depth.
    static constexpr int levelArrivals = 25;
    static constexpr std::int64_t newStreamPauseUs = 1'000'000;
    static constexpr std::int64_t pieceUs = 1000;
    // Runs of losses the depth need not cover: rarer than this, given the loss rate.
    static constexpr double rareRunsPerMinute = 0.1;
    static constexpr int maxLossRun = 8;

    struct Arrival
    {
        int depthPieces = initialPieces;
        // Leave one piece of this block out (the depth is too deep by at least one piece).
        bool spliceOnePiece = false;
    };

    // A block of `pieces` 1 ms pieces arrives at nowUs, while `waiting` pieces wait before it;
    // `concealed` when it stands in for a lost frame, made up as the frame after it came.
    Arrival arrived(std::int64_t nowUs, int pieces, std::size_t waiting, bool concealed = false);
    // The playback ran out of audio since the block before; told when the next block comes, at
    // nowUs. After a pause of the sender it is no sign of a shallow buffer and is ignored.
    void ranDry(std::int64_t nowUs);
    // A frame concealed as lost came after all (overtaken by the next, it is left out): it was
    // lateness, which the window covers, not a loss.
    void concealedFrameCameLate();
    // The timing starts afresh (a new stream, a reset buffer); the depth reached is kept until
    // the new timing is known.
    void restart();

    int depthPieces() const { return m_depth; }

    // The lateness the depth covers, in microseconds.
    std::int64_t latenessUs() const;

    // The run of lost frames the depth covers, from the loss rate it reckons with (a little above
    // the share of the last two minutes' blocks that were concealed).
    int coveredLossRun() const { return m_coveredRun; }

private:
    void recordDelay(std::int64_t delayUs, int pieces, bool concealed);
    void recordLoss(int pieces, bool concealed);
    struct Second;

    struct Covered
    {
        std::int64_t delayUs = 0;
        bool found = false;
    };

    // The delay the depth covers, of all blocks or of the blocks that came (not concealed).
    Covered coveredDelay(std::int64_t Second::*latestOf) const;
    void updateLossAllowance();
    int dryBoost(std::int64_t nowUs);
    int lowestLevel() const;
    std::int64_t earliestUs() const;
    int computeDepth(std::int64_t nowUs);

    // Arrival time minus the media position of the block's start: the latest and the earliest of
    // each second of the window, the newest at m_second.
    struct Second
    {
        std::int64_t latest = 0;
        std::int64_t latestHeard = std::numeric_limits<std::int64_t>::min();
        std::int64_t earliest = 0;
        int arrivals = 0;

        // Begun while the stream was starting: its latest is no pattern of the link and counts
        // as recent only.
        bool starting = false;
    };

    std::array<Second, windowSeconds> m_seconds{};

    // The blocks and the concealed ones of the last two minutes of the stream, a second each:
    // losses are rarer than late blocks.
    struct LossSecond
    {
        int blocks = 0;
        int concealed = 0;
        int concealedPieces = 0;
    };

    std::array<LossSecond, lossWindowSeconds> m_lossSeconds{};
    int m_lossSecond = 0;
    int m_lossSecondCount = 0;
    // The window's sums, and the run they make the depth cover; kept as blocks come and seconds
    // leave.
    LossSecond m_lossTotal;
    int m_coveredRun = 0;
    int m_lossFramePieces = 0;
    int m_second = 0;
    int m_secondCount = 0;
    // Each block's delay plus the audio waiting before it, in microseconds.
    std::array<std::int64_t, levelArrivals> m_levels{};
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

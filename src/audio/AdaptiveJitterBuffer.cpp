/*
 * Each block's delay goes into twenty one-second summaries and a two-minute loss ring. From them
 * come the covered lateness, and from that the depth: lateness plus a margin plus a boost that
 * fades after running dry. arrived() does the recording, the depth and the splice decision in that
 * order. ranDry() and concealedFrameCameLate() adjust the boost and the loss counts in between.
 * restart() clears the timing but keeps the reached depth as a floor until fifty arrivals have
 * been seen.
 */
#include "AdaptiveJitterBuffer.h"

#include <algorithm>
#include <cmath>
#include <limits>

AdaptiveJitterBuffer::Arrival AdaptiveJitterBuffer::arrived(std::int64_t nowUs, int pieces,
                                                            std::size_t waiting, bool concealed)
{
    // Arriving more than a second after the last block counts as a new stream.
    if (m_started && nowUs - m_lastArrivalUs > newStreamPauseUs)
        restart();
    if (!m_started) {
        m_started = true;
        // The media position restarts at zero, so only delays measured against the window's
        // earliest ever matter, not their absolute value.
        m_mediaUs = 0;
        m_lastSpliceUs = nowUs;
    }
    m_lastArrivalUs = nowUs;

    // For example, a block due at media 980,000 µs arriving at 1,000,000 has delay 20,000; one
    // arriving 5 ms later than that is 5,000 µs late.
    const std::int64_t delayUs = nowUs - m_mediaUs;
    recordDelay(delayUs, pieces, concealed);
    // A 20-piece frame moves the media position on by 20,000 µs; a negative count moves it by
    // nothing.
    m_mediaUs += std::int64_t(std::max(pieces, 0)) * pieceUs;
    ++m_arrivalsSinceRestart;

    // How long the audio takes from arrival to the ear: the block's delay plus what waits before
    // it. It stays the same from block to block until a piece is spliced out or the buffer primes.
    m_levels[std::size_t(m_levelNext)]
            = delayUs + std::int64_t(std::min<std::size_t>(waiting, maxPieces * 4)) * pieceUs;
    m_levelNext = (m_levelNext + 1) % levelArrivals;
    m_levelCount = std::min(m_levelCount + 1, levelArrivals);

    Arrival arrival;
    arrival.depthPieces = m_depth = computeDepth(nowUs);
    // Splicing waits for fifty arrivals since restart and a full half second of levels.
    const bool settled = m_arrivalsSinceRestart >= settledArrivals && m_levelCount == levelArrivals;
    // With depth 30, a lowest level of 33 pieces (above 30 + 2) splices one piece, provided the
    // block has more than one piece and 50 ms have passed since the last splice.
    if (settled && pieces > 1 && lowestLevel() > m_depth + shrinkHysteresisPieces
        && nowUs - m_lastSpliceUs >= shrinkIntervalUs) {
        arrival.spliceOnePiece = true;
        m_lastSpliceUs = nowUs;
        // Every block seen so far would have waited one piece less.
        for (std::int64_t &level : m_levels)
            level -= pieceUs;
    }
    return arrival;
}

void AdaptiveJitterBuffer::ranDry(std::int64_t nowUs)
{
    // After a pause the sender stopped; the buffer was not too shallow.
    if (m_started && nowUs - m_lastArrivalUs > newStreamPauseUs)
        return;
    // At least 10 pieces, or half the lateness: 40,000 µs of lateness gives a 20-piece step.
    const int step = std::max(dryStepPieces, int(latenessUs() / pieceUs / 2));
    // The old boost fades first, then the step adds to it, capped at 400 pieces.
    m_boost = std::min(dryBoost(nowUs) + step, maxPieces);
    m_boostSinceUs = nowUs;
    m_depth = computeDepth(nowUs);
}

void AdaptiveJitterBuffer::concealedFrameCameLate()
{
    // Walks from the newest loss second back and takes out one concealment at that second's
    // average size: two concealed blocks of 40 pieces in all lose 20.
    for (int age = 0; age < m_lossSecondCount; ++age) {
        LossSecond &one
                = m_lossSeconds[std::size_t((m_lossSecond - age + lossWindowSeconds) % lossWindowSeconds)];
        if (one.concealed > 0) {
            const int pieces = one.concealedPieces / one.concealed;
            one.concealedPieces -= pieces;
            --one.concealed;
            m_lossTotal.concealedPieces -= pieces;
            --m_lossTotal.concealed;
            updateLossAllowance();
            return;
        }
    }
}

void AdaptiveJitterBuffer::restart()
{
    m_started = false;
    m_secondCount = 0;
    m_second = 0;
    m_lossSecondCount = 0;
    m_lossSecond = 0;
    m_lossSeconds.fill(LossSecond{});
    m_lossTotal = LossSecond{};
    updateLossAllowance();
    m_levelCount = 0;
    m_levelNext = 0;
    m_arrivalsSinceRestart = 0;
    // The depth reached becomes the floor computeDepth keeps until the new stream has settled.
    m_floor = m_depth;
}

void AdaptiveJitterBuffer::recordDelay(std::int64_t delayUs, int pieces, bool concealed)
{
    // A second is fifty arrivals, not fifty wall-clock seconds' worth; the first call after
    // restart starts at slot 0.
    if (m_secondCount == 0 || m_seconds[std::size_t(m_second)].arrivals == secondArrivals) {
        m_second = m_secondCount == 0 ? 0 : (m_second + 1) % windowSeconds;
        m_secondCount = std::min(m_secondCount + 1, windowSeconds);
        Second fresh;
        fresh.latest = delayUs;
        fresh.earliest = delayUs;
        fresh.starting = m_arrivalsSinceRestart < settledArrivals;
        m_seconds[std::size_t(m_second)] = fresh;
    }
    Second &second = m_seconds[std::size_t(m_second)];
    second.latest = std::max(second.latest, delayUs);
    second.earliest = std::min(second.earliest, delayUs);
    if (!concealed)
        second.latestHeard = std::max(second.latestHeard, delayUs);
    ++second.arrivals;
    recordLoss(pieces, concealed);
}

void AdaptiveJitterBuffer::recordLoss(int pieces, bool concealed)
{
    // Once the ring is full, the slot being reused holds the oldest second, so its counts leave
    // the totals before it is cleared.
    if (m_lossSecondCount == 0 || m_lossSeconds[std::size_t(m_lossSecond)].blocks == secondArrivals) {
        m_lossSecond = m_lossSecondCount == 0 ? 0 : (m_lossSecond + 1) % lossWindowSeconds;
        m_lossSecondCount = std::min(m_lossSecondCount + 1, lossWindowSeconds);
        // The second that leaves the window leaves the totals.
        LossSecond &oldest = m_lossSeconds[std::size_t(m_lossSecond)];
        m_lossTotal.blocks -= oldest.blocks;
        m_lossTotal.concealed -= oldest.concealed;
        m_lossTotal.concealedPieces -= oldest.concealedPieces;
        oldest = LossSecond{};
    }
    LossSecond &second = m_lossSeconds[std::size_t(m_lossSecond)];
    ++second.blocks;
    ++m_lossTotal.blocks;
    if (concealed) {
        const int concealedPieces = std::max(pieces, 0);
        ++second.concealed;
        second.concealedPieces += concealedPieces;
        ++m_lossTotal.concealed;
        m_lossTotal.concealedPieces += concealedPieces;
        updateLossAllowance();
    }
}

std::int64_t AdaptiveJitterBuffer::latenessUs() const
{
    if (m_secondCount == 0)
        return 0;
    const std::int64_t earliest = earliestUs();
    const Covered all = coveredDelay(&Second::latest);
    const Covered heard = coveredDelay(&Second::latestHeard);
    // Covered lateness of all blocks, or of heard blocks plus the covered loss run, whichever is
    // more: heard lateness 8,000 µs with a run of 2 frames of 20 pieces gives 48,000.
    const std::int64_t lateness = all.found ? all.delayUs - earliest : 0;
    const std::int64_t heardLateness = heard.found ? heard.delayUs - earliest : 0;
    return std::max<std::int64_t>(
            std::max(lateness, heardLateness + std::int64_t(m_coveredRun) * m_lossFramePieces * pieceUs), 0);
}

// The greatest delay of the recent seconds, or the second greatest of the window when that is
// more, taking each second's `latest` of one kind.
AdaptiveJitterBuffer::Covered AdaptiveJitterBuffer::coveredDelay(std::int64_t Second::*latestOf) const
{
    constexpr std::int64_t none = std::numeric_limits<std::int64_t>::min();
    std::int64_t greatest = none;
    std::int64_t second = none;
    std::int64_t recent = none;
    for (int age = 0; age < m_secondCount; ++age) {
        const Second &one = m_seconds[std::size_t((m_second - age + windowSeconds) % windowSeconds)];
        const std::int64_t latest = one.*latestOf;
        // The newest three seconds count here even when they are starting seconds.
        if (age < recentSeconds)
            recent = std::max(recent, latest);
        if (one.starting)
            continue;
        if (latest > greatest) {
            second = greatest;
            greatest = latest;
        } else if (latest > second) {
            second = latest;
        }
    }
    // For latests of 5, 6, 4, 40 and 7 ms, newest first, the recent maximum is 6 and the second
    // greatest is 7, so 7 is covered. The lone 40 ms stall only counted while it was among the
    // recent three.
    const std::int64_t covered = std::max(recent, second);
    return Covered{covered, covered != none};
}

void AdaptiveJitterBuffer::updateLossAllowance()
{
    m_coveredRun = 0;
    m_lossFramePieces = 0;
    const LossSecond &total = m_lossTotal;
    if (total.concealed <= 0 || total.blocks <= 0)
        return;
    // The average size of a concealed block, in pieces.
    m_lossFramePieces = total.concealedPieces / total.concealed;
    if (m_lossFramePieces <= 0)
        return;
    // Two standard errors above the share seen: two minutes hold too few losses for the share
    // alone, which would let a run of losses through whenever it dips.
    const double share = double(total.concealed) / total.blocks;
    // At 5 % loss over 6,000 blocks the margin adds about 0.0056, so the rate is about 0.0556.
    const double rate = std::min(share + 2.0 * std::sqrt(share * (1.0 - share) / total.blocks), 1.0);
    // Losses taken as independent: a run of more than n lost frames starts about
    // (frames a minute) x rate^(n+1) times a minute.
    const double framesPerMinute = 60'000'000.0 / double(std::int64_t(m_lossFramePieces) * pieceUs);
    double longer = framesPerMinute * rate;
    // With rate 0.0556, 3,000 × 0.0556 ≈ 167, then 9.3, 0.52 and 0.029: the loop stops with a
    // covered run of 3.
    while (longer > rareRunsPerMinute && m_coveredRun < maxLossRun) {
        ++m_coveredRun;
        longer *= rate;
    }
}

int AdaptiveJitterBuffer::dryBoost(std::int64_t nowUs)
{
    if (m_boost > 0) {
        // One piece fades per 200 ms. After 450 ms two pieces go and the start moves on by 400 ms,
        // keeping the other 50 ms for the next fade.
        const std::int64_t faded = (nowUs - m_boostSinceUs) / dryStepFadeUs;
        if (faded > 0) {
            m_boost = int(std::max<std::int64_t>(m_boost - faded, 0));
            m_boostSinceUs += faded * dryStepFadeUs;
        }
    }
    return m_boost;
}

int AdaptiveJitterBuffer::lowestLevel() const
{
    // Measured from the earliest block, as the depth is: what waits for an on-time block.
    const std::int64_t lowest = *std::min_element(m_levels.begin(), m_levels.begin() + m_levelCount);
    // Rounded down to whole pieces; a level below the earliest delay counts as zero.
    return int(std::max<std::int64_t>(lowest - earliestUs(), 0) / pieceUs);
}

std::int64_t AdaptiveJitterBuffer::earliestUs() const
{
    std::int64_t earliest = std::numeric_limits<std::int64_t>::max();
    for (int age = 0; age < m_secondCount; ++age)
        earliest = std::min(
                earliest, m_seconds[std::size_t((m_second - age + windowSeconds) % windowSeconds)].earliest);
    // An empty window gives 0 instead of the int64 maximum.
    return m_secondCount > 0 ? earliest : 0;
}

int AdaptiveJitterBuffer::computeDepth(std::int64_t nowUs)
{
    // Rounded up, so 5,001 µs of lateness needs 6 pieces.
    const std::int64_t latePieces = (latenessUs() + pieceUs - 1) / pieceUs;
    std::int64_t depth = latePieces + marginPieces + dryBoost(nowUs);
    // Until settled the depth stays at or above the floor, so a stream starts deep and comes down
    // by splicing.
    if (m_arrivalsSinceRestart < settledArrivals)
        depth = std::max<std::int64_t>(depth, m_floor);
    return int(std::clamp<std::int64_t>(depth, 0, maxPieces));
}

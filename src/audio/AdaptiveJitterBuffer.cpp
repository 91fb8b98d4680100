#include "AdaptiveJitterBuffer.h"

#include <algorithm>
#include <limits>

AdaptiveJitterBuffer::Arrival AdaptiveJitterBuffer::arrived(std::int64_t nowUs, int pieces,
                                                            std::size_t waiting)
{
    if (m_started && nowUs - m_lastArrivalUs > newStreamPauseUs)
        restart();
    if (!m_started) {
        m_started = true;
        m_mediaUs = 0;
        m_lastSpliceUs = nowUs;
    }
    m_lastArrivalUs = nowUs;

    recordDelay(nowUs - m_mediaUs);
    m_mediaUs += std::int64_t(std::max(pieces, 0)) * pieceUs;
    ++m_arrivalsSinceRestart;

    m_levels[std::size_t(m_levelNext)] = int(std::min<std::size_t>(waiting, maxPieces * 4));
    m_levelNext = (m_levelNext + 1) % levelArrivals;
    m_levelCount = std::min(m_levelCount + 1, levelArrivals);

    Arrival arrival;
    arrival.depthPieces = m_depth = computeDepth(nowUs);
    const bool settled = m_arrivalsSinceRestart >= settledArrivals && m_levelCount == levelArrivals;
    if (settled && pieces > 1 && lowestLevel() > m_depth + shrinkHysteresisPieces
        && nowUs - m_lastSpliceUs >= shrinkIntervalUs) {
        arrival.spliceOnePiece = true;
        m_lastSpliceUs = nowUs;
        // Every level seen so far would have been one piece lower.
        for (int &level : m_levels)
            level = std::max(level - 1, 0);
    }
    return arrival;
}

void AdaptiveJitterBuffer::ranDry(std::int64_t nowUs)
{
    // After a pause the sender stopped; the buffer was not too shallow.
    if (m_started && nowUs - m_lastArrivalUs > newStreamPauseUs)
        return;
    const int step = std::max(dryStepPieces, int(latenessUs() / pieceUs / 2));
    m_boost = std::min(dryBoost(nowUs) + step, maxPieces);
    m_boostSinceUs = nowUs;
    m_depth = computeDepth(nowUs);
}

void AdaptiveJitterBuffer::restart()
{
    m_started = false;
    m_secondCount = 0;
    m_second = 0;
    m_levelCount = 0;
    m_levelNext = 0;
    m_arrivalsSinceRestart = 0;
    m_floor = m_depth;
}

void AdaptiveJitterBuffer::recordDelay(std::int64_t delayUs)
{
    if (m_secondCount == 0 || m_seconds[std::size_t(m_second)].arrivals == secondArrivals) {
        m_second = m_secondCount == 0 ? 0 : (m_second + 1) % windowSeconds;
        m_secondCount = std::min(m_secondCount + 1, windowSeconds);
        m_seconds[std::size_t(m_second)]
                = Second{delayUs, delayUs, 0, m_arrivalsSinceRestart < settledArrivals};
    }
    Second &second = m_seconds[std::size_t(m_second)];
    second.latest = std::max(second.latest, delayUs);
    second.earliest = std::min(second.earliest, delayUs);
    ++second.arrivals;
}

std::int64_t AdaptiveJitterBuffer::latenessUs() const
{
    if (m_secondCount == 0)
        return 0;
    constexpr std::int64_t none = std::numeric_limits<std::int64_t>::min();
    std::int64_t earliest = std::numeric_limits<std::int64_t>::max();
    std::int64_t greatest = none;
    std::int64_t second = none;
    std::int64_t recent = none;
    for (int age = 0; age < m_secondCount; ++age) {
        const Second &one = m_seconds[std::size_t((m_second - age + windowSeconds) % windowSeconds)];
        earliest = std::min(earliest, one.earliest);
        if (age < recentSeconds)
            recent = std::max(recent, one.latest);
        if (one.starting)
            continue;
        if (one.latest > greatest) {
            second = greatest;
            greatest = one.latest;
        } else if (one.latest > second) {
            second = one.latest;
        }
    }
    return std::max(recent, second) - earliest;
}

int AdaptiveJitterBuffer::dryBoost(std::int64_t nowUs)
{
    if (m_boost > 0) {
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
    return *std::min_element(m_levels.begin(), m_levels.begin() + m_levelCount);
}

int AdaptiveJitterBuffer::computeDepth(std::int64_t nowUs)
{
    const std::int64_t latePieces = (latenessUs() + pieceUs - 1) / pieceUs;
    std::int64_t depth = latePieces + marginPieces + dryBoost(nowUs);
    if (m_arrivalsSinceRestart < settledArrivals)
        depth = std::max<std::int64_t>(depth, m_floor);
    return int(std::clamp<std::int64_t>(depth, 0, maxPieces));
}

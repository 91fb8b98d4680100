/*
 * Keeps the last sequence number and a bit mask of concealed places behind it, and classifies each
 * arrival by its step from that number.
 */
#include "PlayoutOrder.h"

static_assert(PlayoutOrder::lateWindow < 64, "the filled-in places are bits of one 64-bit word");

PlayoutOrder::Decision PlayoutOrder::next(std::int32_t sequence, std::int64_t nowMs)
{
    Decision decision;
    // Every arrival restarts the pause clock, a late arrival included.
    const bool paused = nowMs - m_lastArrivalMs > newStreamPauseMs;
    m_lastArrivalMs = nowMs;
    if (!m_hasLast || paused) {
        m_hasLast = true;
        m_last = sequence;
        m_filledIn = 0;
        return decision;
    }
    const std::int64_t step = std::int64_t(sequence) - std::int64_t(m_last);
    if (step <= 0 && -step <= lateWindow) {
        decision.action = Action::DropLate;
        // Bit 0 is the last frame itself and concealment never sets it, so a repeat of that frame
        // reports filledIn false.
        const std::uint64_t place = std::uint64_t(1) << -step;
        decision.filledIn = (m_filledIn & place) != 0;
        m_filledIn &= ~place;
        return decision;
    }
    m_last = sequence;
    const std::int64_t missing = step - 1;
    if (step < 0 || missing > maxConcealedFrames) {
        m_filledIn = 0;
        return decision; // a new stream
    }
    decision.action = Action::Play;
    decision.conceal = m_conceal ? static_cast<int>(missing) : 0;
    // With last 10 and then 13, the step is 3 and two frames are concealed. The mask becomes
    // 0b110, marking 12 and 11. If 12 then arrives, step -1 finds bit 1 set.
    m_filledIn = (m_filledIn << step) | (((std::uint64_t(1) << decision.conceal) - 1) << 1);
    return decision;
}

#include "PlayoutOrder.h"

PlayoutOrder::Decision PlayoutOrder::next(std::int32_t sequence, std::int64_t nowMs)
{
    Decision decision;
    const bool paused = nowMs - m_lastArrivalMs > newStreamPauseMs;
    m_lastArrivalMs = nowMs;
    if (!m_hasLast || paused) {
        m_hasLast = true;
        m_last = sequence;
        return decision;
    }
    const std::int64_t step = std::int64_t(sequence) - std::int64_t(m_last);
    if (step <= 0 && -step <= lateWindow) {
        decision.action = Action::DropLate;
        return decision;
    }
    m_last = sequence;
    const std::int64_t missing = step - 1;
    if (step < 0 || missing > maxConcealedFrames)
        return decision; // a new stream
    decision.action = Action::Play;
    decision.conceal = m_conceal ? static_cast<int>(missing) : 0;
    return decision;
}

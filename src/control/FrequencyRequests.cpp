#include "FrequencyRequests.h"

void FrequencyRequests::asked(int freq)
{
    if (m_pending.size() == maxPending)
        m_pending.removeFirst();
    m_pending.append(freq);
}

bool FrequencyRequests::settles(int freq)
{
    const qsizetype answered = m_pending.indexOf(freq);
    if (answered < 0) {
        // Not one of ours: the radio was tuned at the site, or the box chose another value.
        // That is the radio's true state; what we asked before it no longer counts.
        m_pending.clear();
        return true;
    }
    m_pending.remove(0, answered + 1);
    return m_pending.isEmpty();
}

void FrequencyRequests::clear()
{
    m_pending.clear();
}

/*
 * Counts lost datagrams from sequence numbers given in arrival order; a stored 0 means there is no
 * reference yet, so the first number only becomes the reference.
 */
#include "SequenceCheck.h"

#include <limits>

SequenceCheck::Result SequenceCheck::accept(std::int32_t number)
{
    Result result;
    if (m_last == 0) {
        m_last = number;
        return result;
    }
    if (m_last > number) {
        result.lost = 1;
        result.wentBack = true;
    } else {
        const std::int64_t gap = std::int64_t(number) - std::int64_t(m_last);
        // Example: last 5, next 9 gives 3 lost.
        if (gap > 1) {
            const std::int64_t lost = gap - 1;
            result.lost = lost > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                                 : static_cast<int>(lost);
        }
    }
    m_last = number;
    return result;
}

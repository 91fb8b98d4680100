#pragma once

#include <cstdint>

// Loss accounting from the sequence numbers of received audio datagrams. A gap from L to N
// loses the N - L - 1 datagrams between them; a number below the last one (the sender
// restarted its numbering) counts as one loss and becomes the new reference.
class SequenceCheck
{
public:
    struct Result
    {
        int lost = 0;
        bool wentBack = false;
    };

    Result accept(std::int32_t number);

    std::int32_t last() const { return m_last; }

private:
    std::int32_t m_last = 0;
};

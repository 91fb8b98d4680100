#pragma once

#include <QList>

// The frequencies the client has asked the box to tune one VFO to and that the box has not
// reported back yet, oldest first. The box answers every request with a report of the
// frequency it then holds, in the order of the requests; while newer requests are on their
// way, an answer to an older one is no longer what the operator wants to see.
class FrequencyRequests
{
public:
    // More requests than this without an answer: the box is not answering them one by one,
    // and the oldest are forgotten.
    static constexpr qsizetype maxPending = 64;

    void asked(int freq);
    // Takes in a report of the box. True when the panel is to show it: it answers the newest
    // request, or it is a change of the box's own. False when it answers an older request
    // that a newer one has replaced.
    bool settles(int freq);
    void clear();

    qsizetype pending() const { return m_pending.size(); }

private:
    QList<int> m_pending;
};

/*
 * request opens a new round by setting Pending, so an earlier answer cannot count. settle keeps
 * only the first answer and notifies after unlocking. waitFor returns Pending when the time runs
 * out.
 */
#include "UnkeyHandshake.h"

void UnkeyHandshake::request(bool awaitReceive)
{
    std::lock_guard lock(m_mutex);
    m_awaitReceive = awaitReceive;
    m_outcome = Outcome::Pending;
}

bool UnkeyHandshake::awaitsReceive() const
{
    std::lock_guard lock(m_mutex);
    return m_awaitReceive;
}

void UnkeyHandshake::settle(Outcome outcome)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_outcome != Outcome::Pending)
            return;
        m_outcome = outcome;
    }
    m_settled.notify_all();
}

UnkeyHandshake::Outcome UnkeyHandshake::waitFor(std::chrono::milliseconds longest)
{
    std::unique_lock lock(m_mutex);
    m_settled.wait_for(lock, longest, [this] { return m_outcome != Outcome::Pending; });
    return m_outcome;
}

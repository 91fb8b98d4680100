#include "RadioStateMirror.h"

namespace {

std::size_t indexOf(RadioState::Field field)
{
    return static_cast<std::size_t>(field);
}

} // namespace

void RadioStateMirror::report(RadioState::Field field, int value)
{
    m_reported.setValue(field, value);
    m_requests[indexOf(field)].reset();
}

void RadioStateMirror::request(RadioState::Field field, int value)
{
    m_requests[indexOf(field)] = Request{value, QDeadlineTimer(m_holdMs)};
}

bool RadioStateMirror::isRequested(RadioState::Field field) const
{
    const std::optional<Request> &request = m_requests[indexOf(field)];
    return request && !request->expiry.hasExpired();
}

RadioState RadioStateMirror::current() const
{
    RadioState state = m_reported;
    for (int i = 0; i < RadioState::fieldCount; ++i) {
        const auto field = static_cast<RadioState::Field>(i);
        if (isRequested(field))
            state.setValue(field, m_requests[indexOf(field)]->value);
    }
    return state;
}

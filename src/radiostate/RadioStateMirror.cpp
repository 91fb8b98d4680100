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
    // A report sent before the box took the request (a change already on its way, the other
    // half of a swap) must not undo it: only the value asked for ends the request early.
    std::optional<Request> &request = m_requests[indexOf(field)];
    if (request && request->value == value)
        request.reset();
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

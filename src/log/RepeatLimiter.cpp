/*
 * Keeps one State per place key. admit spends a full line or, when none is left, marks the place
 * flooding and counts the line. takeDue turns each flooding count into a summary once an interval
 * has passed since its window start, and ends the flood after an empty window; nextDue tells the
 * caller when to call again. Full lines are earned back only outside a flood. The map is bounded
 * by Policy::places, and room is made by dropping quiet places.
 */
#include "RepeatLimiter.h"

#include <cmath>

#include <algorithm>
#include <cstdio>
#include <tuple>

namespace {

// A summary quotes this much of the last line it stands for.
constexpr std::size_t quotedBytes = 200;

// Cuts UTF-8 text to at most `bytes`, never inside a character.
std::string cut(const std::string &text, std::size_t bytes)
{
    if (text.size() <= bytes)
        return text;
    std::size_t end = bytes;
    // Steps back over UTF-8 continuation bytes (10xxxxxx) so the cut lands before a lead byte;
    // example: cutting "aé" (3 bytes) at 2 keeps "a", then adds "...".
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80)
        --end;
    return text.substr(0, end) + "...";
}

} // namespace

RepeatLimiter::RepeatLimiter()
    : RepeatLimiter(Policy{})
{}

RepeatLimiter::RepeatLimiter(const Policy &policy)
    : m_policy(policy)
{}

std::string RepeatLimiter::keyOf(const Place &place, const std::string &message)
{
    std::string key = place.logger;
    // The unit separator keeps the logger, level and location fields from running together.
    key += '\x1f';
    key += std::to_string(place.level);
    key += '\x1f';
    if (!place.file.empty() && place.line > 0) {
        key += place.file;
        key += ':';
        key += std::to_string(place.line);
    } else {
        // Without a source line (messages of the toolkit) the text tells the places apart.
        key += '"';
        key += cut(message, quotedBytes);
    }
    return key;
}

RepeatLimiter::State *RepeatLimiter::stateFor(const Place &place, const std::string &message,
                                              Clock::time_point now)
{
    std::string key = keyOf(place, message);
    auto found = m_states.find(key);
    if (found != m_states.end())
        return &found->second;
    if (m_states.size() >= m_policy.places) {
        forgetQuietPlaces(now);
        // Still full: every further place of this logger and level shares one count.
        if (m_states.size() >= m_policy.places)
            key = place.logger + '\x1f' + std::to_string(place.level) + "\x1f*";
    }
    // try_emplace returns the existing state when the shared key is already there; only a new
    // state is given its full lines.
    auto [it, inserted] = m_states.try_emplace(std::move(key));
    State &state = it->second;
    if (inserted) {
        state.place = place;
        state.fullLinesLeft = m_policy.fullLines;
        state.earnedAt = now;
    }
    return &state;
}

void RepeatLimiter::earn(State &state, Clock::time_point now) const
{
    if (state.flooding || m_policy.interval.count() <= 0)
        return;
    // Example: fullLines 10, none left, 2.5 s since earnedAt with a 1 s interval gives 2.5 lines,
    // capped at 10.
    const double earned = std::chrono::duration<double>(now - state.earnedAt)
                          / std::chrono::duration<double>(m_policy.interval);
    if (earned > 0)
        state.fullLinesLeft = std::min<double>(m_policy.fullLines, state.fullLinesLeft + earned);
    state.earnedAt = now;
}

bool RepeatLimiter::admit(const Place &place, const std::string &message, Clock::time_point now)
{
    State &state = *stateFor(place, message, now);
    earn(state, now);
    state.lastSeen = now;
    // Once a place is flooding, every line is counted until takeDue ends the flood.
    if (!state.flooding && state.fullLinesLeft >= 1) {
        state.fullLinesLeft -= 1;
        return true;
    }
    state.flooding = true;
    // The first held-back line of a window starts it.
    if (state.heldBack == 0)
        state.windowStart = now;
    ++state.heldBack;
    state.latest = message;
    return false;
}

RepeatLimiter::Summary RepeatLimiter::summarise(State &state, Clock::time_point now)
{
    Summary summary{state.place, state.heldBack, now - state.windowStart, std::move(state.latest)};
    state.heldBack = 0;
    state.latest.clear();
    // The next window starts now, and latest is cleared so it holds a defined empty value after
    // the move.
    state.windowStart = now;
    return summary;
}

std::vector<RepeatLimiter::Summary> RepeatLimiter::takeDue(Clock::time_point now)
{
    std::vector<Summary> due;
    for (auto &[key, state] : m_states) {
        if (!state.flooding || now - state.windowStart < m_policy.interval)
            continue;
        if (state.heldBack > 0) {
            due.push_back(summarise(state, now));
        } else {
            // A whole interval without a line held back: the flood is over.
            state.flooding = false;
            // Starting from zero, the place earns back one full line per interval through earn.
            state.fullLinesLeft = 0;
            state.earnedAt = now;
        }
    }
    // Sorting by logger and line gives the summaries a stable order; the map's own order is
    // unspecified.
    std::sort(due.begin(), due.end(), [](const Summary &a, const Summary &b) {
        return std::tie(a.place.logger, a.place.line) < std::tie(b.place.logger, b.place.line);
    });
    return due;
}

std::vector<RepeatLimiter::Summary> RepeatLimiter::takeAll(Clock::time_point now)
{
    std::vector<Summary> all;
    for (auto &[key, state] : m_states) {
        if (state.heldBack > 0)
            all.push_back(summarise(state, now));
    }
    return all;
}

std::optional<RepeatLimiter::Clock::time_point> RepeatLimiter::nextDue() const
{
    std::optional<Clock::time_point> next;
    for (const auto &[key, state] : m_states) {
        if (!state.flooding)
            continue;
        const Clock::time_point due = state.windowStart + m_policy.interval;
        if (!next || due < *next)
            next = due;
    }
    return next;
}

void RepeatLimiter::forgetQuietPlaces(Clock::time_point now)
{
    for (auto it = m_states.begin(); it != m_states.end();) {
        State &state = it->second;
        earn(state, now);
        // Quiet means not flooding and with every full line back, so forgetting the place loses no
        // count and no pending limit.
        const bool quiet = !state.flooding && state.fullLinesLeft >= m_policy.fullLines;
        it = quiet ? m_states.erase(it) : std::next(it);
    }
}

std::string RepeatLimiter::describe(const Summary &summary)
{
    // In tenths, written with a point whatever the user's locale: the C library's formatting
    // would write "1,0" under a Russian one.
    const long long tenths = std::llround(std::chrono::duration<double>(summary.span).count() * 10.0);
    // Example: a span of 1.04 s rounds to 10 tenths and is written "1.0".
    const std::string seconds = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
    return "Held back " + std::to_string(summary.heldBack) + " similar lines in " + seconds
           + " s; the latest: " + cut(summary.latest, quotedBytes);
}

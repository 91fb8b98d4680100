#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// Decides which log lines are written in full when one place in the program logs the same
// kind of line over and over (a flood of bad datagrams, say), so that a flood cannot roll away
// everything the log held before it.
//
// Each place (a logger, a level and a source line, or the text where no source line is known)
// may write a few lines in full; after that, while the lines keep coming, they are only
// counted, and once an interval one summary line says how many were held back. An interval
// without a held-back line ends the flood, and the place earns its full lines back slowly.
// Pure bookkeeping: the caller gives the time.
class RepeatLimiter
{
public:
    using Clock = std::chrono::steady_clock;

    struct Policy
    {
        // Lines a place may write in full before it is counted instead.
        int fullLines = 10;
        // How often a flooding place gets its summary line, and how fast it earns one full
        // line back once the flood is over.
        std::chrono::milliseconds interval{1000};
        // Places remembered at most; quiet ones are forgotten first.
        std::size_t places = 1024;
    };

    struct Place
    {
        std::string logger;
        int level = 0;
        std::string file;
        int line = 0;
    };

    struct Summary
    {
        Place place;
        std::uint64_t heldBack = 0;
        Clock::duration span{};
        std::string latest; // the last line held back
    };

    RepeatLimiter();
    explicit RepeatLimiter(const Policy &policy);

    const Policy &policy() const { return m_policy; }

    // True when the line is written in full; otherwise it is counted for a summary.
    bool admit(const Place &place, const std::string &message, Clock::time_point now);
    // The summaries that are due, each place's count starting again from zero.
    std::vector<Summary> takeDue(Clock::time_point now);
    // Every count not yet summarised, as at the end of the program.
    std::vector<Summary> takeAll(Clock::time_point now);
    // When the next summary falls due, if any place is flooding.
    std::optional<Clock::time_point> nextDue() const;

    // The text of a summary line.
    static std::string describe(const Summary &summary);

private:
    struct State
    {
        Place place;
        double fullLinesLeft = 0;
        Clock::time_point earnedAt;
        bool flooding = false;
        Clock::time_point windowStart;
        std::uint64_t heldBack = 0;
        std::string latest;
        Clock::time_point lastSeen;
    };

    static std::string keyOf(const Place &place, const std::string &message);
    State *stateFor(const Place &place, const std::string &message, Clock::time_point now);
    void earn(State &state, Clock::time_point now) const;
    void forgetQuietPlaces(Clock::time_point now);
    static Summary summarise(State &state, Clock::time_point now);

    Policy m_policy;
    std::unordered_map<std::string, State> m_states;
};

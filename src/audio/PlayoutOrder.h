#pragma once

#include <cstdint>

// Where each received audio frame goes in the played audio, from the sender's sequence numbers.
// Frames are played as they arrive, never held back: a frame that follows a short gap is played
// after the missing frames have been filled in (concealed), so the audio keeps its timing; a
// frame whose place has already been filled (played or concealed) comes too late and is left
// out, so nothing plays twice or out of order. A jump beyond a few frames, forward or back, is
// a new stream: played at once, with nothing filled in; so is the first frame after a second
// without any (the box restarted, the link came back).
//
// Only the order of play is decided here; loss statistics are kept elsewhere, by their own rule.
class PlayoutOrder
{
public:
    // Longest gap that is filled in: five 20 ms frames. A longer one is a new stream.
    static constexpr int maxConcealedFrames = 5;
    // A frame this many places or fewer behind the last one is late; further back, the sender
    // has started its numbering again.
    static constexpr int lateWindow = 50;
    // Pause after which the next frame starts a new stream, whatever its number.
    static constexpr std::int64_t newStreamPauseMs = 1000;

    enum class Action {
        // Play the frame, after filling in `conceal` missing frames before it.
        Play,
        // Its place was filled already: leave it out.
        DropLate,
        // The first frame, or one of a new stream: play it; the decoder starts afresh.
        StartStream,
    };

    struct Decision
    {
        Action action = Action::StartStream;
        int conceal = 0;
        // Left out as late where concealment had filled its place in: a frame that was only
        // late, not lost. False for a frame played already (a duplicate).
        bool filledIn = false;
    };

    // The place of the frame with this sequence number, arriving at nowMs (any steady clock in
    // milliseconds); the decision is taken as made.
    Decision next(std::int32_t sequence, std::int64_t nowMs);

    // Forgets the reference: the next frame starts a stream.
    void restart() { m_hasLast = false; }

    // Whether concealment is used; without it a short gap is played as a jump and nothing is
    // filled in (late frames are still left out).
    void setConcealment(bool on) { m_conceal = on; }

    bool concealment() const { return m_conceal; }

private:
    // The places behind the last frame that concealment filled in and no late frame has claimed
    // yet: bit k for the place k frames behind it.
    std::uint64_t m_filledIn = 0;
    std::int32_t m_last = 0;
    std::int64_t m_lastArrivalMs = 0;
    bool m_hasLast = false;
    bool m_conceal = true;
};

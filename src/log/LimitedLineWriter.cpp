/*
 * Writes lines to a C stream through a RepeatLimiter. Admitted lines print at once, and a
 * held-back line arms a single-shot timer for the earliest due summary. Each timeout prints the
 * due summaries and rearms for the next one. The timer fires through the event loop of the
 * writer's thread, and destruction prints whatever is still counted.
 */
#include "LimitedLineWriter.h"

#include <chrono>

namespace {

// All lines are of one kind: one place for the limiter.
const RepeatLimiter::Place everyLine{"LimitedLineWriter", 0, "LimitedLineWriter", 1};

} // namespace

LimitedLineWriter::LimitedLineWriter(std::FILE *stream, const RepeatLimiter::Policy &policy, QObject *parent)
    : QObject(parent)
    , m_stream(stream)
    , m_limiter(policy)
    , m_summaryTimer(new QTimer(this))
{
    m_summaryTimer->setSingleShot(true);
    connect(m_summaryTimer, &QTimer::timeout, this, &LimitedLineWriter::writeDueSummaries);
}

LimitedLineWriter::~LimitedLineWriter()
{
    for (const RepeatLimiter::Summary &summary : m_limiter.takeAll(RepeatLimiter::Clock::now()))
        print(RepeatLimiter::describe(summary));
}

void LimitedLineWriter::setPolicy(const RepeatLimiter::Policy &policy)
{
    // Replacing the limiter drops the held-back counts without a summary, so the pending timer has
    // nothing left to report.
    m_limiter = RepeatLimiter(policy);
    m_summaryTimer->stop();
}

void LimitedLineWriter::write(const std::string &line)
{
    if (m_limiter.admit(everyLine, line, RepeatLimiter::Clock::now()))
        print(line);
    else
        scheduleSummaries();
}

void LimitedLineWriter::writeDueSummaries()
{
    for (const RepeatLimiter::Summary &summary : m_limiter.takeDue(RepeatLimiter::Clock::now()))
        print(RepeatLimiter::describe(summary));
    scheduleSummaries();
}

void LimitedLineWriter::scheduleSummaries()
{
    if (m_summaryTimer->isActive())
        return;
    // Due while a flood goes on, and once more after it, to end it.
    const auto due = m_limiter.nextDue();
    if (!due)
        return;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - RepeatLimiter::Clock::now());
    // A due time already past gives a negative wait; it is started as 0, so the summaries go out
    // on the next event-loop pass.
    m_summaryTimer->start(std::max(wait, std::chrono::milliseconds(0)));
}

void LimitedLineWriter::print(const std::string &line)
{
    std::fprintf(m_stream, "%s\n", line.c_str());
    std::fflush(m_stream);
}

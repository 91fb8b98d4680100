#pragma once

#include "RepeatLimiter.h"

#include <QObject>
#include <QTimer>

#include <cstdio>
#include <string>

// Writes lines of one kind to a stream (standard output, say) under the same limit on repeats as
// the log: the first few in full and, while they keep coming, one line an interval that counts
// the rest ("Held back 1234 similar lines in 1.0 s; the latest: ..."). So a peer that sends
// nothing but garbage cannot fill the terminal, or the session's log the desktop keeps of it.
class LimitedLineWriter : public QObject
{
    Q_OBJECT

public:
    explicit LimitedLineWriter(std::FILE *stream,
                               const RepeatLimiter::Policy &policy = RepeatLimiter::Policy{},
                               QObject *parent = nullptr);
    // Writes the count of what is still held back.
    ~LimitedLineWriter() override;

    // Starts the count anew.
    void setPolicy(const RepeatLimiter::Policy &policy);
    void write(const std::string &line);

private:
    void writeDueSummaries();
    void scheduleSummaries();
    void print(const std::string &line);

    std::FILE *m_stream;
    RepeatLimiter m_limiter;
    QTimer *m_summaryTimer;
};

#pragma once

#include "Task.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <vector>

// Finds the tasks in the box's byte stream, where MessagePack arrays follow each other without
// any framing, and bounds what any one message may cost before it is decoded.
//
// Every byte is scanned once as it arrives, keeping only counters; a message is decoded only
// when all of it is there. So a message costs its own bytes plus its decoded form, and the
// decoded form is bounded by the number of values it may hold, whatever its shape: nested
// arrays of nils cost no more than a flat list. A message over a bound (longer than the longest
// one taken, too many values, nested too deep) is skipped without being kept, and the stream
// goes on after it. Only two things leave no boundary to go on from within reason: a byte that is
// not MessagePack, and headers that declare a message longer than the longest one skipped (a
// damaged length, most likely: skipping it would swallow the tasks behind it for minutes).
class TaskStreamReader
{
public:
    struct Limits
    {
        // Longest message taken, header included; the box's log archive is the longest it sends.
        std::uint64_t messageBytes = 65u * 1024u * 1024u;
        // Longest message skipped; a longer one leaves the stream malformed.
        std::uint64_t skippedBytes = 2u * 65u * 1024u * 1024u;
        // Longest string, byte string or extension.
        std::uint64_t elementBytes = 64u * 1024u * 1024u;
        // Values in one message, counting every element of every nested array and map (a map
        // pair counts two), the message's own array included.
        std::uint64_t values = 65536;
        // Arrays and maps nested in one message, the message's own array included.
        int depth = 32;
    };

    enum class Result {
        NeedMore,  // no complete message yet
        Task,      // a task
        NotATask,  // a complete message that is not a task (logged by Task::parse)
        Dropped,   // a complete message over a bound, skipped; problem() says which
        Malformed, // no message boundary can be found any more; problem() says why
    };

    TaskStreamReader();
    explicit TaskStreamReader(const Limits &limits);

    const Limits &limits() const { return m_limits; }

    void append(QByteArrayView bytes);
    // Room for up to `size` more bytes at the end of the stream; commit() the bytes written there.
    char *appendSpace(qsizetype size);
    void commit(qsizetype written);

    // The next complete message, if any. After Malformed the reader stays malformed until reset().
    Result next(TaskPtr &task);

    QString problem() const { return m_problem; }

    // Forgets everything, as for a new connection.
    void reset();

    // Bytes held for the message in progress (and any not yet scanned).
    qsizetype bufferedBytes() const { return m_buffer.size() - m_begin; }

    // What the message last handed out as a task may cost in memory once decoded: its bytes
    // (a string's characters take twice as many) and a variant for each of its values.
    std::uint64_t lastMessageCost() const { return m_lastCost; }

private:
    enum class Scan { NeedMore, Complete, Malformed };

    Scan scan();
    // Reads one value's header at m_scan; false when not all of it has arrived or the stream
    // turned out malformed.
    bool readHeader();
    void advance(qsizetype bytes);
    void startMessage();
    void drop(const QString &why);
    void malform(const QString &why);
    Result finishMessage(TaskPtr &task);
    // Gives back the bytes of finished or skipped messages.
    void compact();

    Limits m_limits;
    QByteArray m_buffer;
    qsizetype m_begin = 0;        // start of the message in progress
    qsizetype m_scan = 0;         // first byte not scanned yet
    qsizetype m_reservedFrom = 0; // where appendSpace() put the caller's room

    // The message in progress.
    bool m_inMessage = false;
    std::uint64_t m_pending = 0;         // values still to come
    std::uint64_t m_values = 0;          // values seen
    std::uint64_t m_skipBytes = 0;       // body bytes of a string, byte string or extension still to come
    std::uint64_t m_bodySeen = 0;        // body bytes of that string (or ...) scanned so far
    std::uint64_t m_length = 0;          // bytes scanned
    std::vector<std::uint64_t> m_openAt; // per open array or map: m_pending at which it closes
    bool m_dropping = false;             // over a bound: scanned to its end, not kept
    bool m_couldBeTask = false;          // an array of three or more values

    std::uint64_t m_lastCost = 0;
    bool m_malformed = false;
    QString m_problem;
};

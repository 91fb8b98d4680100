#include "TaskStreamReader.h"

#include <msgpack.hpp>

#include <algorithm>
#include <exception>

namespace {

// Once this much of a long body has arrived, the rest of its room is taken at once instead of
// growing step by step (and copying) while it comes in. Not at the header: a header alone may
// declare anything.
constexpr std::uint64_t reserveWholeBodyFrom = 1024 * 1024;

// Memory one decoded value takes: a variant and its share of the list that holds it.
constexpr std::uint64_t bytesPerValue = 48;

// Past this much room, an empty buffer gives its memory back.
constexpr qsizetype keptCapacity = 1024 * 1024;

// Decoded strings and byte strings point into the message's bytes instead of being copied.
bool referenceBuffer(msgpack::type::object_type, std::size_t, void *)
{
    return true;
}

std::uint64_t bigEndian(const unsigned char *p, int bytes)
{
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | p[i];
    return value;
}

// What one header says: its length, and then either a body of bytes or a count of values.
struct Header
{
    int length = 1;             // header bytes, tag included
    std::uint64_t body = 0;     // bytes of a string, byte string or extension
    std::uint64_t children = 0; // values an array or map holds (two per map pair)
    bool container = false;
    bool array = false;
    bool hasBody = false;
    bool valid = true;
};

// The header starting with tag; `lengthBytes` of the header after the tag may be needed to know
// its counts, so they are read only when available.
Header headerOf(const unsigned char *p, qsizetype available)
{
    Header h;
    const unsigned char tag = p[0];
    const auto sized = [&](int lengthBytes, int extra, bool isContainer, int perItem) {
        h.length = 1 + lengthBytes + extra;
        if (available < 1 + lengthBytes)
            return;
        const std::uint64_t n = bigEndian(p + 1, lengthBytes);
        if (isContainer) {
            h.container = true;
            h.array = perItem == 1;
            h.children = n * static_cast<std::uint64_t>(perItem);
        } else {
            h.hasBody = true;
            h.body = n;
        }
    };
    if (tag <= 0x7f || tag >= 0xe0 || tag == 0xc0 || tag == 0xc2 || tag == 0xc3)
        return h;
    if (tag >= 0x80 && tag <= 0x8f) {
        h.container = true;
        h.children = 2u * (tag & 0x0f);
        return h;
    }
    if (tag >= 0x90 && tag <= 0x9f) {
        h.container = true;
        h.array = true;
        h.children = tag & 0x0f;
        return h;
    }
    if (tag >= 0xa0 && tag <= 0xbf) {
        h.hasBody = true;
        h.body = tag & 0x1f;
        return h;
    }
    switch (tag) {
    case 0xc4:
        sized(1, 0, false, 0);
        break; // bin 8
    case 0xc5:
        sized(2, 0, false, 0);
        break; // bin 16
    case 0xc6:
        sized(4, 0, false, 0);
        break; // bin 32
    case 0xc7:
        sized(1, 1, false, 0);
        break; // ext 8: length, type
    case 0xc8:
        sized(2, 1, false, 0);
        break; // ext 16
    case 0xc9:
        sized(4, 1, false, 0);
        break; // ext 32
    case 0xca:
        h.length = 5;
        break; // float 32
    case 0xcb:
        h.length = 9;
        break; // float 64
    case 0xcc:
        h.length = 2;
        break; // uint 8
    case 0xcd:
        h.length = 3;
        break;
    case 0xce:
        h.length = 5;
        break;
    case 0xcf:
        h.length = 9;
        break;
    case 0xd0:
        h.length = 2;
        break; // int 8
    case 0xd1:
        h.length = 3;
        break;
    case 0xd2:
        h.length = 5;
        break;
    case 0xd3:
        h.length = 9;
        break;
    case 0xd4:
        h.length = 3;
        break; // fixext 1: type, data
    case 0xd5:
        h.length = 4;
        break;
    case 0xd6:
        h.length = 6;
        break;
    case 0xd7:
        h.length = 10;
        break;
    case 0xd8:
        h.length = 18;
        break;
    case 0xd9:
        sized(1, 0, false, 0);
        break; // str 8
    case 0xda:
        sized(2, 0, false, 0);
        break;
    case 0xdb:
        sized(4, 0, false, 0);
        break;
    case 0xdc:
        sized(2, 0, true, 1);
        break; // array 16
    case 0xdd:
        sized(4, 0, true, 1);
        break;
    case 0xde:
        sized(2, 0, true, 2);
        break; // map 16
    case 0xdf:
        sized(4, 0, true, 2);
        break;
    default:
        h.valid = false;
        break; // 0xc1, never used
    }
    return h;
}

} // namespace

TaskStreamReader::TaskStreamReader()
    : TaskStreamReader(Limits{})
{}

TaskStreamReader::TaskStreamReader(const Limits &limits)
    : m_limits(limits)
{
    m_openAt.reserve(static_cast<std::size_t>(std::max(m_limits.depth, 0)) + 1);
}

void TaskStreamReader::append(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    char *space = appendSpace(bytes.size());
    std::copy(bytes.begin(), bytes.end(), space);
    commit(bytes.size());
}

char *TaskStreamReader::appendSpace(qsizetype size)
{
    const qsizetype end = m_buffer.size();
    m_buffer.resize(end + size);
    m_reservedFrom = end;
    return m_buffer.data() + end;
}

void TaskStreamReader::commit(qsizetype written)
{
    m_buffer.resize(m_reservedFrom + std::max<qsizetype>(written, 0));
    m_reservedFrom = m_buffer.size();
}

void TaskStreamReader::reset()
{
    m_buffer = QByteArray();
    m_begin = m_scan = m_reservedFrom = 0;
    m_inMessage = false;
    m_pending = m_values = m_skipBytes = m_length = m_bodySeen = 0;
    m_openAt.clear();
    m_dropping = false;
    m_malformed = false;
    m_problem.clear();
}

TaskStreamReader::Result TaskStreamReader::next(TaskPtr &task)
{
    task.reset();
    switch (scan()) {
    case Scan::NeedMore:
        compact();
        return Result::NeedMore;
    case Scan::Malformed:
        m_buffer = QByteArray();
        m_begin = m_scan = m_reservedFrom = 0;
        return Result::Malformed;
    case Scan::Complete:
        break;
    }
    const Result result = finishMessage(task);
    compact();
    return result;
}

TaskStreamReader::Scan TaskStreamReader::scan()
{
    for (;;) {
        if (m_malformed)
            return Scan::Malformed;
        if (m_skipBytes > 0) {
            const auto available = static_cast<std::uint64_t>(m_buffer.size() - m_scan);
            const std::uint64_t step = std::min(available, m_skipBytes);
            advance(static_cast<qsizetype>(step));
            m_skipBytes -= step;
            m_bodySeen += step;
            if (m_skipBytes > 0) {
                if (!m_dropping && m_bodySeen >= reserveWholeBodyFrom)
                    m_buffer.reserve(m_scan + static_cast<qsizetype>(m_skipBytes));
                return Scan::NeedMore;
            }
        }
        if (m_inMessage && m_pending == 0)
            return Scan::Complete;
        if (m_scan >= m_buffer.size())
            return Scan::NeedMore;
        if (!m_inMessage)
            startMessage();
        if (!readHeader())
            return m_malformed ? Scan::Malformed : Scan::NeedMore;
    }
}

void TaskStreamReader::startMessage()
{
    m_inMessage = true;
    m_pending = 1;
    m_values = 0;
    m_length = 0;
    m_skipBytes = 0;
    m_openAt.clear();
    m_dropping = false;
}

bool TaskStreamReader::readHeader()
{
    const auto *p = reinterpret_cast<const unsigned char *>(m_buffer.constData() + m_scan);
    const qsizetype available = m_buffer.size() - m_scan;
    const Header header = headerOf(p, available);
    if (!header.valid) {
        malform(QStringLiteral("byte 0x%1 is not MessagePack").arg(p[0], 2, 16, QLatin1Char('0')));
        return false;
    }
    if (available < header.length)
        return false;

    // Arrays and maps the value sits in that have all their values by now are closed.
    while (!m_openAt.empty() && m_openAt.back() == m_pending)
        m_openAt.pop_back();

    advance(header.length);
    --m_pending;
    ++m_values;
    if (m_values == 1)
        m_couldBeTask = header.array && header.children >= 3;

    if (!m_dropping) {
        if (m_values + header.children > m_limits.values)
            drop(QStringLiteral("more than %1 values").arg(m_limits.values));
        else if (header.hasBody && header.body > m_limits.elementBytes)
            drop(QStringLiteral("an element of %1 bytes").arg(header.body));
        else if (header.container && header.children > 0
                 && m_openAt.size() >= static_cast<std::size_t>(m_limits.depth))
            drop(QStringLiteral("nested deeper than %1 levels").arg(m_limits.depth));
    }
    if (header.container && header.children > 0) {
        if (!m_dropping)
            m_openAt.push_back(m_pending);
        m_pending += header.children;
    }
    m_skipBytes = header.body;

    // Every value still to come takes at least one byte: a message that cannot end within the
    // longest one taken is skipped from now on, not gathered first; one that cannot end within
    // the longest one skipped is given up at once.
    const std::uint64_t leastLength = m_length + m_skipBytes + m_pending;
    if (leastLength > m_limits.skippedBytes) {
        malform(QStringLiteral("a message longer than %1 bytes").arg(m_limits.skippedBytes));
        return false;
    }
    if (!m_dropping && leastLength > m_limits.messageBytes)
        drop(QStringLiteral("more than %1 bytes").arg(m_limits.messageBytes));
    m_bodySeen = 0;
    return true;
}

void TaskStreamReader::advance(qsizetype bytes)
{
    m_scan += bytes;
    m_length += static_cast<std::uint64_t>(bytes);
    // What a skipped message has shown is not kept.
    if (m_dropping)
        m_begin = m_scan;
}

void TaskStreamReader::drop(const QString &why)
{
    m_dropping = true;
    m_openAt.clear();
    m_begin = m_scan;
    m_problem = QStringLiteral("message with ") + why + QStringLiteral(" dropped");
}

void TaskStreamReader::malform(const QString &why)
{
    m_malformed = true;
    m_problem = why;
}

TaskStreamReader::Result TaskStreamReader::finishMessage(TaskPtr &task)
{
    const qsizetype start = m_begin;
    const qsizetype end = m_scan;
    const bool dropped = m_dropping;
    m_begin = m_scan;
    m_inMessage = false;
    m_dropping = false;
    m_openAt.clear();
    if (dropped)
        return Result::Dropped;
    m_lastCost = 2 * static_cast<std::uint64_t>(end - start) + bytesPerValue * m_values;

    if (!m_couldBeTask) {
        // Not an array of three: no task, whatever it holds. The decoder says so (and logs it)
        // without the bytes, which spares a stream of stray bytes an allocation each.
        task = Task::parse(msgpack::object());
        return task ? Result::Task : Result::NotATask;
    }

    // The scan has checked every bound; the unpacker's own limits only repeat them.
    const auto elementBytes = static_cast<std::size_t>(m_limits.elementBytes);
    const auto values = static_cast<std::size_t>(m_limits.values);
    const msgpack::unpack_limit limits(values, values, elementBytes, elementBytes, elementBytes,
                                       static_cast<std::size_t>(m_limits.depth) + 1);
    try {
        std::size_t offset = 0;
        const msgpack::object_handle handle
                = msgpack::unpack(m_buffer.constData() + start, static_cast<std::size_t>(end - start), offset,
                                  &referenceBuffer, nullptr, limits);
        task = Task::parse(handle.get());
    } catch (const std::exception &error) {
        m_problem = QStringLiteral("message refused by the decoder (%1) dropped").arg(error.what());
        return Result::Dropped;
    }
    return task ? Result::Task : Result::NotATask;
}

void TaskStreamReader::compact()
{
    if (m_begin == 0)
        return;
    if (m_begin >= m_buffer.size()) {
        m_scan -= m_begin;
        m_reservedFrom = 0;
        m_begin = 0;
        if (m_buffer.capacity() > keptCapacity)
            m_buffer = QByteArray();
        else
            m_buffer.resize(0);
        return;
    }
    // Moving the rest down costs a copy of it: done once the consumed part is the larger one.
    if (m_begin < m_buffer.size() - m_begin && m_begin < keptCapacity)
        return;
    m_buffer.remove(0, m_begin);
    m_scan -= m_begin;
    m_reservedFrom = m_buffer.size();
    m_begin = 0;
}

/*
 * Splits incoming bytes at the terminator. An unfinished text is kept in m_partial across calls,
 * and a text longer than m_longestText is discarded.
 */
#include "CommandFramer.h"

CommandFramer::CommandFramer(qsizetype longestText, char terminator)
    : m_longestText(longestText)
    , m_terminator(terminator)
{}

CommandFramer::Result CommandFramer::feed(const QByteArray &bytes)
{
    Result result;
    qsizetype start = 0;
    // The loop runs one more time when the last byte is a terminator. That pass appends nothing
    // and stops, so "ab;" yields "ab" and leaves nothing partial.
    while (start <= bytes.size()) {
        const qsizetype end = bytes.indexOf(m_terminator, start);
        const qsizetype stop = end < 0 ? bytes.size() : end;
        m_partial.append(bytes.constData() + start, stop - start);
        if (m_partial.size() > m_longestText) {
            // Line noise: everything up to the next terminator goes, so its tail is no command either.
            result.dropped.append(m_partial);
            m_partial.clear();
            m_overlong = true;
        }
        if (end < 0)
            break;
        // A text that grew too long is skipped at its terminator, and the flag resets for the next
        // text.
        if (!m_overlong && !m_partial.isEmpty())
            result.texts.append(m_partial);
        m_partial.clear();
        m_overlong = false;
        start = end + 1;
    }
    return result;
}

/*
 * Encodes and decodes the few MessagePack forms the datagram codecs need: integers, booleans,
 * array headers and str or bin payloads. The put functions write through a raw pointer and return
 * the position just past what they wrote, so callers chain them. Callers must size the buffer
 * beforehand; maxHeaderSize plus the payload length covers one datagram. Reader keeps a cursor and
 * an end pointer, and each read checks the remaining length before touching any bytes. Field order
 * is left to the caller.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The few MessagePack forms the audio link uses, written and read by hand: every integer in its
// shortest form, strictly bounds-checked reading, no allocation.
namespace DatagramWire {

// Longest header of any datagram: array, type, flag, sequence, time, meter, bin 32 header.
constexpr std::size_t maxHeaderSize = 1 + 2 + 1 + 5 + 9 + 2 + 5;

// Writes the low `bytes` bytes of value, most significant first; 0x1234 with bytes 2 gives 0x12
// 0x34.
inline char *putBigEndian(char *out, std::uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        *out++ = static_cast<char>((value >> (8 * i)) & 0xff);
    return out;
}

// Picks the shortest form: positive fixint below 128, then uint 8/16/32/64 for larger non-negative
// values, negative fixint down to -32, then int 8/16/32/64. So 200 becomes 0xcc 0xc8 and -33
// becomes 0xd0 0xdf.
inline char *putInt(char *out, std::int64_t value)
{
    if (value >= 0) {
        const auto u = static_cast<std::uint64_t>(value);
        if (u < 0x80) {
            *out++ = static_cast<char>(u);
            return out;
        }
        if (u <= 0xff) {
            *out++ = static_cast<char>(0xcc);
            return putBigEndian(out, u, 1);
        }
        if (u <= 0xffff) {
            *out++ = static_cast<char>(0xcd);
            return putBigEndian(out, u, 2);
        }
        if (u <= 0xffffffffu) {
            *out++ = static_cast<char>(0xce);
            return putBigEndian(out, u, 4);
        }
        *out++ = static_cast<char>(0xcf);
        return putBigEndian(out, u, 8);
    }
    const auto u = static_cast<std::uint64_t>(value);
    if (value >= -32) {
        *out++ = static_cast<char>(u & 0xff);
        return out;
    }
    if (value >= INT8_MIN) {
        *out++ = static_cast<char>(0xd0);
        return putBigEndian(out, u, 1);
    }
    if (value >= INT16_MIN) {
        *out++ = static_cast<char>(0xd1);
        return putBigEndian(out, u, 2);
    }
    if (value >= INT32_MIN) {
        *out++ = static_cast<char>(0xd2);
        return putBigEndian(out, u, 4);
    }
    *out++ = static_cast<char>(0xd3);
    return putBigEndian(out, u, 8);
}

inline char *putBool(char *out, bool value)
{
    *out++ = static_cast<char>(value ? 0xc3 : 0xc2);
    return out;
}

inline char *putArrayHeader(char *out, std::uint32_t count)
{
    // A fixarray holds a count of up to 15 in the tag's low nibble; larger counts use array 16 or
    // array 32.
    if (count < 16) {
        *out++ = static_cast<char>(0x90 | count);
        return out;
    }
    if (count <= 0xffff) {
        *out++ = static_cast<char>(0xdc);
        return putBigEndian(out, count, 2);
    }
    *out++ = static_cast<char>(0xdd);
    return putBigEndian(out, count, 4);
}

// bin 8 below 256 bytes, bin 16 up to 65535, bin 32 above.
inline char *putBin(char *out, const char *data, std::uint32_t size)
{
    if (size < 256) {
        *out++ = static_cast<char>(0xc4);
        out = putBigEndian(out, size, 1);
    } else if (size <= 0xffff) {
        *out++ = static_cast<char>(0xc5);
        out = putBigEndian(out, size, 2);
    } else {
        *out++ = static_cast<char>(0xc6);
        out = putBigEndian(out, size, 4);
    }
    // An empty payload writes only the bin header.
    if (size)
        std::memcpy(out, data, size);
    return out + size;
}

// Reads values from a byte range; every read fails instead of passing the end.
class Reader
{
public:
    Reader(const char *data, std::size_t size)
        : m_p(reinterpret_cast<const unsigned char *>(data))
        , m_end(m_p + size)
    {}

    // Bytes read so far, measured from `start`, which must be the pointer the reader was built
    // with.
    std::size_t consumed(const char *start) const
    {
        return static_cast<std::size_t>(m_p - reinterpret_cast<const unsigned char *>(start));
    }

    bool readArrayHeader(std::uint32_t &count)
    {
        if (m_p >= m_end)
            return false;
        const unsigned char tag = *m_p;
        // Tags 0x90 to 0x9f carry the count in the low nibble, so 0x96 means six elements.
        if ((tag & 0xf0) == 0x90) {
            ++m_p;
            count = tag & 0x0f;
            return true;
        }
        std::uint64_t value = 0;
        if (tag == 0xdc) {
            if (!readBigEndian(1, 2, value))
                return false;
        } else if (tag == 0xdd) {
            if (!readBigEndian(1, 4, value))
                return false;
        } else {
            return false;
        }
        count = static_cast<std::uint32_t>(value);
        return true;
    }

    bool readBool(bool &value)
    {
        if (m_p >= m_end || (*m_p != 0xc2 && *m_p != 0xc3))
            return false;
        value = *m_p++ == 0xc3;
        return true;
    }

    // Any integer form whose value lies within [min, max].
    bool readInt(std::int64_t &value, std::int64_t min, std::int64_t max)
    {
        if (m_p >= m_end)
            return false;
        const unsigned char tag = *m_p;
        std::uint64_t raw = 0;
        // A positive fixint is the tag itself. Tags 0xe0 to 0xff are negative fixints, read as a
        // signed byte.
        if (tag < 0x80) {
            ++m_p;
            value = tag;
        } else if (tag >= 0xe0) {
            ++m_p;
            value = static_cast<std::int8_t>(tag);
        } else if (tag >= 0xcc && tag <= 0xcf) {
            // Tags 0xcc to 0xcf give 1, 2, 4 and 8 bytes. A uint 64 above INT64_MAX is rejected
            // because `value` cannot hold it.
            const int bytes = 1 << (tag - 0xcc);
            if (!readBigEndian(1, bytes, raw) || raw > static_cast<std::uint64_t>(INT64_MAX))
                return false;
            value = static_cast<std::int64_t>(raw);
        } else if (tag >= 0xd0 && tag <= 0xd3) {
            const int bytes = 1 << (tag - 0xd0);
            if (!readBigEndian(1, bytes, raw))
                return false;
            // Sign-extend from the field's width.
            const int shift = 64 - 8 * bytes;
            // Tag 0xd1 with bytes 0xff 0xdf gives raw 0xffdf. Shifting it left 48 and
            // arithmetically back gives -33.
            value = static_cast<std::int64_t>(raw << shift) >> shift;
        } else {
            return false;
        }
        // The range check comes after the value is consumed, so a false result here still leaves
        // the cursor past it.
        return value >= min && value <= max;
    }

    // A str or bin value; the view points into the read range.
    bool readBytes(const char *&data, std::uint32_t &size, bool acceptStr, bool acceptBin)
    {
        if (m_p >= m_end)
            return false;
        const unsigned char tag = *m_p;
        std::uint64_t length = 0;
        // A fixstr keeps a length of up to 31 in the tag. str 8/16/32 and bin 8/16/32 put 1, 2 or
        // 4 length bytes after the tag.
        if (acceptStr && (tag & 0xe0) == 0xa0) {
            ++m_p;
            length = tag & 0x1f;
        } else if (acceptStr && tag >= 0xd9 && tag <= 0xdb) {
            if (!readBigEndian(1, 1 << (tag - 0xd9), length))
                return false;
        } else if (acceptBin && tag >= 0xc4 && tag <= 0xc6) {
            if (!readBigEndian(1, 1 << (tag - 0xc4), length))
                return false;
        } else {
            return false;
        }
        // A declared length longer than what remains is rejected, so the returned view never
        // reaches past the end.
        if (length > static_cast<std::uint64_t>(m_end - m_p))
            return false;
        data = reinterpret_cast<const char *>(m_p);
        size = static_cast<std::uint32_t>(length);
        m_p += length;
        return true;
    }

private:
    // Skips `skip` tag bytes, then reads `bytes` big-endian bytes.
    bool readBigEndian(int skip, int bytes, std::uint64_t &value)
    {
        // The length is checked before moving, so a short read leaves the cursor where it was.
        if (m_end - m_p < skip + bytes)
            return false;
        m_p += skip;
        value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | *m_p++;
        return true;
    }

    const unsigned char *m_p;
    const unsigned char *m_end;
};

} // namespace DatagramWire

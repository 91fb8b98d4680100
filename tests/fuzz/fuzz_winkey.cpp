// A logging program on the WinKeyer port: the bytes of this input, read in pieces of every size
// as the port delivers them, decoded and answered as the keyer emulator does.
#include "FuzzEnvironment.h"
#include "FuzzPieces.h"
#include "WinkeyDecoder.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

namespace {

// The longest command: loading the EEPROM, its two bytes and the 256 of the image.
constexpr qsizetype longestCommand = 2 + 256;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzEnvironment::initialise(FuzzEnvironment::Application::None);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte sets how the port hands the rest over (see forEachPiece).
    QByteArray input;
    forEachPiece(data + 1, size - 1, data[0], [&](const std::uint8_t *bytes, std::size_t piece) {
        input.append(reinterpret_cast<const char *>(bytes), static_cast<qsizetype>(piece));
        const WinkeyDecoder::Result result = WinkeyDecoder::decode(input);
        for (const QByteArray &reply : result.replies)
            (void)reply.size();
        (void)QString::fromUtf8(result.text);
        // What stays is the start of one command, never more.
        if (input.size() >= longestCommand)
            std::abort();
    });
    return 0;
}

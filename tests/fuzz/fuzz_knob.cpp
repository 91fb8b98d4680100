// The tuning knob's port: the bytes of this input, read in pieces of every size as the port
// delivers them, cut into messages and turned into frequencies as the knob's reader does,
// with a tuning step the input picks.
#include "CommandFramer.h"
#include "FlexControlDial.h"
#include "FuzzEnvironment.h"
#include "FuzzPieces.h"

#include <array>
#include <cstdint>
#include <cstdlib>

namespace {

// The steps of the settings, and steps no setting offers.
constexpr std::array<int, 8> steps{1, 10, 100, 1000, 10000, 0, -5, 2147483647};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzEnvironment::initialise(FuzzEnvironment::Application::None);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const int step = steps[data[1] % steps.size()];
    CommandFramer framer;
    int frequency = data[1] >= 128 ? 2147483000 : 14074000;
    forEachPiece(data + 2, size - 2, data[0], [&](const std::uint8_t *bytes, std::size_t piece) {
        const CommandFramer::Result framed = framer.feed(
                QByteArray(reinterpret_cast<const char *>(bytes), static_cast<qsizetype>(piece)));
        for (const QByteArray &message : framed.texts) {
            const std::optional<int> tuned = FlexControlDial::turn(message, frequency, step);
            if (tuned) {
                // Never below zero, always on the step.
                if (*tuned < 0 || *tuned % step != 0)
                    std::abort();
                frequency = *tuned;
            }
        }
    });
    return 0;
}

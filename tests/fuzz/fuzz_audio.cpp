// Fuzz target: a recording as the listening reads it. The input is the file's
// bytes, decoded from memory through FFmpeg's libraries and analysed
// (chromagram and beats), then recognised.
//
// Properties, besides surviving without undefined behaviour or a hang:
//  - the only failures are AppError with a message the user can be shown
//    (not empty);
//  - a decoded recording has a length that is not negative, and every beat of
//    its grid lies within it, rising;
//  - every recognised chord is "no chord" or one of the recogniser's kinds.

#include "chordkinds.h"
#include "fuzzcheck.h"
#include "recognizer.h"

#include <QByteArray>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        const ListenFeatures f = listenBytes(bytes, QStringLiteral("fuzz.mp3"));
        FUZZ_REQUIRE(f.duration >= 0, QStringLiteral("negative length"));
        double last = -1;
        for (double t : f.grid.beats) {
            FUZZ_REQUIRE(t > last && t >= 0 && t <= f.duration + 1.0,
                         QStringLiteral("beat %1 out of order or outside %2 s").arg(t).arg(f.duration));
            last = t;
        }
        for (const ChordSpan &span : recognize(f).spans)
            FUZZ_REQUIRE(span.label.isNoChord() || kindOfType(span.label.type) >= 0,
                         QStringLiteral("a chord of type %1, no kind of the recogniser").arg(span.label.type));
    } catch (const AppError &e) {
        FUZZ_REQUIRE(!e.message().isEmpty(), QStringLiteral("an error without a message"));
    }
    return 0;
}

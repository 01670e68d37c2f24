// Fuzz target: a fingering as --name-chord and --render-chord read it
// ("x32010", "x-10-12-12-11-10"). The input is the argument's bytes.
//
// Properties, besides surviving without undefined behaviour:
//  - the parser accepts exactly what a plain model accepts: blanks around,
//    then six one-character marks (x, X or a digit) without "-", or six marks
//    separated by single "-" (x, X or digits worth at most 24);
//  - an accepted shape has the model's frets, and its text form reads back
//    to the same frets;
//  - a refused one has a message and an offset inside the input;
//  - the strum of an accepted shape plays each sounding string once, 25 ms
//    apart, and every name of it has a root that sounds.

#include "chordnamer.h"
#include "fuzzcheck.h"
#include "strumplan.h"

#include <QByteArray>

#include <optional>
#include <string>
#include <vector>

namespace {

bool blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::optional<int> mark(const std::string &m, bool single)
{
    if (m == "x" || m == "X")
        return -1;
    if (m.empty() || (single && m.size() != 1))
        return std::nullopt;
    long long v = 0;
    for (char c : m) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
        if (v > chords::MaxShapeFret)
            return std::nullopt;
    }
    return static_cast<int>(v);
}

std::optional<chords::ShapeFrets> model(const std::string &input)
{
    std::size_t b = 0;
    std::size_t e = input.size();
    while (b < e && blank(input[b]))
        ++b;
    while (e > b && blank(input[e - 1]))
        --e;
    const std::string body = input.substr(b, e - b);
    std::vector<std::string> marks;
    const bool separated = body.find('-') != std::string::npos;
    if (separated) {
        std::size_t start = 0;
        for (;;) {
            const std::size_t dash = body.find('-', start);
            marks.push_back(body.substr(start, dash == std::string::npos ? std::string::npos : dash - start));
            if (dash == std::string::npos)
                break;
            start = dash + 1;
        }
    } else {
        for (char c : body)
            marks.emplace_back(1, c);
    }
    if (marks.size() != 6)
        return std::nullopt;
    chords::ShapeFrets frets{};
    for (int i = 0; i < 6; ++i) {
        const std::optional<int> f = mark(marks[static_cast<std::size_t>(i)], !separated);
        if (!f)
            return std::nullopt;
        frets[static_cast<std::size_t>(5 - i)] = *f;
    }
    return frets;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const std::string input(bytes.data(), static_cast<std::size_t>(bytes.size()));
    const chords::ShapeParseResult r = chords::parseShape(bytes);
    const std::optional<chords::ShapeFrets> expected = model(input);

    FUZZ_REQUIRE(r.frets.has_value() == expected.has_value(),
                 QStringLiteral("accepted %1, the model %2: %3 (%4)")
                     .arg(r.frets.has_value())
                     .arg(expected.has_value())
                     .arg(fuzz::quoted(bytes), r.error));
    if (!r.frets) {
        FUZZ_REQUIRE(!r.error.isEmpty(), fuzz::quoted(bytes));
        FUZZ_REQUIRE(r.offset >= 0 && r.offset <= bytes.size(),
                     QStringLiteral("offset %1 of %2").arg(r.offset).arg(fuzz::quoted(bytes)));
        return 0;
    }
    FUZZ_REQUIRE(*r.frets == *expected, QStringLiteral("frets differ from the model: ") + fuzz::quoted(bytes));
    const QByteArray text = chords::shapeText(*r.frets).toLatin1();
    const chords::ShapeParseResult back = chords::parseShape(text);
    FUZZ_REQUIRE(back.frets && *back.frets == *r.frets,
                 QStringLiteral("%1 does not read back").arg(QString::fromLatin1(text)));

    for (int cap : {0, 3}) {
        const std::vector<sound::StrumNote> notes = sound::planStrum(*r.frets, cap);
        int sounding = 0;
        for (int f : *r.frets)
            sounding += f >= 0 ? 1 : 0;
        FUZZ_REQUIRE(int(notes.size()) == sounding, QString::fromLatin1(text));
        for (std::size_t i = 0; i < notes.size(); ++i)
            FUZZ_REQUIRE(notes[i].onsetMs == int(i) * sound::StrumStepMs, QString::fromLatin1(text));
    }
    static const chords::ChordNamer namer(
        {QStringLiteral("maj"), QStringLiteral("m"), QStringLiteral("7"), QStringLiteral("dim7"),
         QStringLiteral("sus2"), QStringLiteral("sus4"), QStringLiteral("11"), QStringLiteral("5")},
        {});
    unsigned tones = 0;
    for (int s = 1; s <= 6; ++s) {
        if (const std::optional<int> key = chords::soundingKey(*r.frets, s, 0))
            tones |= 1u << (*key % 12);
    }
    for (const chords::ChordName &n : namer.name(*r.frets))
        FUZZ_REQUIRE((tones >> n.root) & 1u, QString::fromLatin1(text) + QStringLiteral(" named ") + n.english);
    return 0;
}

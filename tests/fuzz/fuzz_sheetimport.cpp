// Fuzz target: a chord sheet as the import reads it, with the chord-symbol
// parser under it. The first byte picks the kind of sheet ("p" plain text,
// anything else ChordPro); the rest is the sheet. The library is the chord
// types the program knows, in the order the shipped name list has them.
//
// Properties, besides surviving without undefined behaviour:
//  - an import either fails with a message and a line number within the
//    sheet (0 for the sheet as a whole), or gives at least one chord line;
//  - what is imported is written as a sequence file that the player's own
//    reader takes: header and every chord line read back as the same values
//    (type, variant, beats, extra time in their ranges);
//  - the report has a line for the summary at least;
//  - exported as ChordPro and imported again, the sequence is the same;
//  - every token of the sheet that reads as a chord symbol has a root of
//    0..11, a program note and accidental that give that root, and maps to a
//    type of the library.

#include "chordproexport.h"
#include "chordsymbol.h"
#include "chordtypes.h"
#include "guitar.h"
#include "fuzzcheck.h"
#include "plywriter.h"
#include "sequence.h"
#include "sheetimport.h"

#include <QByteArray>
#include <QRegularExpression>

#include <cstdint>

namespace {

const QStringList &libraryNames()
{
    static const QStringList names = [] {
        QStringList n;
        for (const ChordType &t : chordTypes())
            n.append(QString::fromLatin1(t.symbol.data(), static_cast<qsizetype>(t.symbol.size())));
        return n;
    }();
    return names;
}

void checkSymbols(const QString &text, const ChordMapper &mapper)
{
    static const QRegularExpression split(QStringLiteral("[\\s\\[\\]|{}]+"));
    for (const QString &token : text.split(split, Qt::SkipEmptyParts)) {
        const ChordSymbolResult r = parseChordSymbol(token);
        if (!r.symbol) {
            FUZZ_REQUIRE(!r.error.isEmpty(), QStringLiteral("no reason given for %1").arg(token));
            continue;
        }
        const ChordSymbol &s = *r.symbol;
        FUZZ_REQUIRE(s.root >= 0 && s.root < 12, QStringLiteral("root %1 of %2").arg(s.root).arg(token));
        const auto note = guitar::semitonesOf(s.letter);
        FUZZ_REQUIRE(note && s.accidental >= -2 && s.accidental <= 2 && (*note + s.accidental + 12) % 12 == s.root,
                     QStringLiteral("%1 read as %2 %3, root %4").arg(token).arg(QLatin1Char(s.letter)).arg(s.accidental).arg(s.root));
        if (s.bass)
            FUZZ_REQUIRE(*s.bass >= 0 && *s.bass < 12, QStringLiteral("bass of %1").arg(token));
        const auto m = mapper.map(s);
        FUZZ_REQUIRE(m && m->type >= 1 && m->type <= mapper.typeCount(),
                     QStringLiteral("%1 maps to no type of the library").arg(token));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const SheetFormat format = data[0] == 'p' ? SheetFormat::Plain : SheetFormat::ChordPro;
    const QByteArray sheet(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    const ChordMapper mapper(libraryNames());
    const QString text = decodeSheetText(sheet);
    const qsizetype lineCount = text.count(QLatin1Char('\n')) + 1;

    checkSymbols(text, mapper);

    SheetImport imported;
    try {
        imported = importSheet(sheet, format, mapper);
    } catch (const SheetImportError &e) {
        FUZZ_REQUIRE(!e.message().isEmpty(), QStringLiteral("an empty message"));
        FUZZ_REQUIRE(e.line() >= 0 && e.line() <= lineCount,
                     QStringLiteral("line %1 of %2: %3").arg(e.line()).arg(lineCount).arg(e.message()));
        return 0;
    } catch (const std::exception &e) {
        FUZZ_REQUIRE(false, QStringLiteral("unexpected error: %1").arg(QString::fromLocal8Bit(e.what())));
    }

    const PlySequence &seq = imported.sequence;
    FUZZ_REQUIRE(!seq.chords.empty(), QStringLiteral("imported without a chord"));
    FUZZ_REQUIRE(!imported.report.isEmpty(), QStringLiteral("no report"));
    QByteArray ply;
    try {
        ply = writePly(seq);
    } catch (const AppError &e) {
        FUZZ_REQUIRE(false, QStringLiteral("imported, but not written: %1").arg(e.message()));
    }
    try {
        const PlySequence back = readPly(ply);
        FUZZ_REQUIRE(back == seq, QStringLiteral("reads back otherwise: %1").arg(fuzz::quoted(ply)));
        for (const PlyChord &c : back.chords)
            FUZZ_REQUIRE(c.type >= 1 && c.type <= mapper.typeCount() && c.variant >= 1 && c.variant <= 8 &&
                             c.beats >= 0 && c.beats <= 9 && c.extraTime >= 0 && c.extraTime <= 9990,
                         QStringLiteral("a line out of range in %1").arg(fuzz::quoted(ply)));

        const QByteArray cho = exportChordPro(back, imported.title, libraryNames(), QByteArray());
        const SheetImport again = importSheet(cho, SheetFormat::ChordPro, mapper);
        FUZZ_REQUIRE(again.sequence == seq, QStringLiteral("not the same after ChordPro:\n%1\n%2")
                                                .arg(fuzz::quoted(ply), fuzz::quoted(writePly(again.sequence))));
    } catch (const std::exception &e) {
        FUZZ_REQUIRE(false, QStringLiteral("%1 for %2").arg(QString::fromLocal8Bit(e.what()), fuzz::quoted(ply)));
    }
    return 0;
}

// Fuzz target: the shape file "01.crd" through the real main window: loading,
// transposing, ordering, selecting with the bounded stepping, and the marks
// grid; besides, the first eight records of the file through the drawing rule
// with every capo position, and the same bytes read as a chord name list.
//
// Input layout:
//   byte 0     shift1: 0..11 (byte mod 12) below 0xF0; 0xF0..0xFF give −16..−1
//   byte 1     shift2: −2..2 (byte mod 5 − 2) below 0xF0; 0xF0..0xFF give 0, 1000, … 15000
//   byte 2     chord type k (line k of the name list)
//   byte 3     bits 0-1: chordN = 8k + 1 (0, 1), the raw byte 2 as a signed
//              number (2), 8k + 1 + 2^27, far beyond any file (3);
//              bits 2-7 and bytes 0-3: the time of day of the random search
//   byte 4     locchordN: 0..9 (byte mod 10) below 0xF0; 0xF0..0xFF give −16..−1
//   byte 5     capo selector item: byte mod 9 − 1, −1 being no selection
//   byte 6     bit 0 horizontal mirror, bit 1 vertical mirror, bits 2-4 the
//              search mode (value mod 5 − 1, −1 being none)
//   byte 7     two handlers, low half-byte first: 0 RefreshChord, 1 btNextClick,
//              2 btPrevClick, 3 rgChoiceClick, 4 rgCapClick, 5 sbLeftRightClick,
//              6 sbTopDownClick, 7 cmbNamesChange, 8 and up none
//   byte 8 on  the bytes of "01.crd"
//
// Properties, besides surviving without undefined behaviour or a hang:
//  - no handler fails (the file is there; its contents are data, not errors);
//  - "Такого аккорда пока нет!" comes when and only when the file lacks a
//    byte of the chord, once for each run of the pipeline a handler starts;
//  - a chord that the file holds is loaded, transposed and ordered as the
//    rules say;
//  - after a handler the board is empty, or it shows a present variant of the
//    chord, exactly with the marks the drawing rule gives for it and the capo,
//    and prevVariant is that variant;
//  - RefreshChord on a present slot that fits the capo shows that slot;
//  - the drawing rule, for any record and capo, puts exactly the marks of a
//    plain model of it into the 6 × 17 grid, or gives way when a fretted
//    string lies below the capo;
//  - a name list has one line for every line end, plus one for text after the
//    last; written out again it reads back the same.

#include "boardpanel.h"
#include "chordvariant.h"
#include "controls.h"
#include "fuzzcheck.h"
#include "marksgrid.h"
#include "namelist.h"
#include "testsupport.h"
#include "tfmmain.h"
#include "variantmarks.h"
#include "variantset.h"

#include <QApplication>
#include <QPushButton>
#include <QStringList>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

const QString kMissingChord = QStringLiteral("message: Такого аккорда пока нет!");
constexpr std::size_t kHeaderSize = 8;
constexpr int kNameCount = 48;
constexpr qsizetype kDrawingRuleRecords = 8;

WindowFixture *g_fixture = nullptr;

// ------------------------------------------------------------------ the drawing rule, plainly

using Cells = std::array<std::array<Mark, MarksGrid::Columns>, MarksGrid::Strings>;

std::optional<Cells> modelMarks(const ChordVariant &v, int cap)
{
    Cells cells;
    for (auto &row : cells)
        row.fill(Mark::None);
    const auto put = [&](int s, int c, Mark m) {
        if (s >= 1 && s <= 6 && c >= 0 && c <= 16)
            cells[static_cast<std::size_t>(s - 1)][static_cast<std::size_t>(c)] = m;
    };
    for (int s = 1; s <= 6; ++s) {
        const int f = v.stringFret[static_cast<std::size_t>(s - 1)];
        if (f <= 15) {
            const int col = v.baseFret + f;
            if (col < cap)
                return std::nullopt;
            if (col != cap)
                put(s, col, Mark::Black);
        } else if (f == 255) {
            put(s, 0, Mark::Cross);
        }
    }
    put(v.greenString, 0, Mark::Green);
    put(v.redString, 0, Mark::Red);
    put(v.ring1String, v.baseFret + v.ring1Fret, Mark::Ring);
    put(v.ring2String, v.baseFret + v.ring2Fret, Mark::Ring);
    return cells;
}

bool sameMarks(const MarksGrid &grid, const Cells &cells)
{
    for (int s = 1; s <= 6; ++s)
        for (int c = 0; c <= 16; ++c)
            if (grid.at(s, c) != cells[static_cast<std::size_t>(s - 1)][static_cast<std::size_t>(c)])
                return false;
    return true;
}

QString cellsText(const Cells &cells)
{
    MarksGrid g;
    for (int s = 1; s <= 6; ++s)
        for (int c = 0; c <= 16; ++c)
            g.set(s, c, cells[static_cast<std::size_t>(s - 1)][static_cast<std::size_t>(c)]);
    return g.toText();
}

QString variantText(const ChordVariant &v)
{
    const auto b = v.toBytes();
    return fuzz::quoted(QByteArrayView(reinterpret_cast<const char *>(b.data()), 16));
}

void checkDrawingRule(const ChordVariant &v, int cap)
{
    MarksGrid grid;
    grid.set(1, 1, Mark::Red); // drawing starts from a clear grid
    const MarksResult result = drawMarks(v, cap, grid);
    const std::optional<Cells> expected = modelMarks(v, cap);
    FUZZ_REQUIRE((result == MarksResult::Drawn) == expected.has_value(),
                 QStringLiteral("%1 with capo %2: fits %3").arg(variantText(v)).arg(cap).arg(result == MarksResult::Drawn));
    if (expected)
        FUZZ_REQUIRE(sameMarks(grid, *expected), QStringLiteral("%1 with capo %2 drawn as\n%3expected\n%4")
                                                     .arg(variantText(v))
                                                     .arg(cap)
                                                     .arg(grid.toText(), cellsText(*expected)));
}

// ------------------------------------------------------------------ name lists

void checkNameList(QByteArrayView bytes)
{
    qsizetype ends = 0;
    qsizetype lastEnd = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n')
            continue;
        lastEnd = i + 1;
        if (!(bytes[i] == '\n' && i > 0 && bytes[i - 1] == '\r'))
            ++ends; // the LF of a CR LF pair ends no line of its own
    }
    const qsizetype expectedLines = ends + (lastEnd < bytes.size() ? 1 : 0);
    const QStringList names = parseNameList(bytes);
    FUZZ_REQUIRE(names.size() == expectedLines,
                 QStringLiteral("%1 lines read, the bytes hold %2").arg(names.size()).arg(expectedLines));
    for (const QString &name : names)
        FUZZ_REQUIRE(!name.contains(u'\r') && !name.contains(u'\n'), QStringLiteral("a name holds a line end"));
    // Written out and read again; a byte without a character reads back as "?".
    QStringList cleaned = names;
    for (QString &name : cleaned)
        name.replace(QChar(0xFFFD), QLatin1Char('?'));
    FUZZ_REQUIRE(parseNameList(formatNameList(names)) == cleaned, QStringLiteral("the names do not read back"));
}

// ------------------------------------------------------------------ the window

struct Setup {
    int shift1 = 0;
    int shift2 = 0;
    int chordIndex = 0;
    int chordN = 1;
    int locchordN = 1;
    int capIndex = 0;
    bool leftRight = false;
    bool topDown = false;
    int searchMode = 0;
    int timeOfDay = 0;
    std::array<int, 2> actions{};
};

Setup decodeSetup(const std::uint8_t *h)
{
    Setup s;
    s.shift1 = h[0] < 0xF0 ? h[0] % 12 : h[0] - 256;
    s.shift2 = h[1] < 0xF0 ? h[1] % 5 - 2 : (h[1] - 0xF0) * 1000;
    s.chordIndex = h[2];
    switch (h[3] & 3) {
    case 2: s.chordN = static_cast<std::int8_t>(h[2]); break;
    case 3: s.chordN = guitar::chordRecord(h[2]) + (1 << 27); break;
    default: s.chordN = guitar::chordRecord(h[2]); break;
    }
    s.locchordN = h[4] < 0xF0 ? h[4] % 10 : h[4] - 256;
    s.capIndex = h[5] % 9 - 1;
    s.leftRight = (h[6] & 1) != 0;
    s.topDown = (h[6] & 2) != 0;
    s.searchMode = (h[6] >> 2 & 7) % 5 - 1;
    s.timeOfDay = static_cast<int>(static_cast<std::uint32_t>(h[0]) << 24 | static_cast<std::uint32_t>(h[1]) << 16
                                   | static_cast<std::uint32_t>(h[2]) << 8 | h[3]);
    s.actions = {h[7] & 15, h[7] >> 4};
    return s;
}

// Assigns a radio group's item without raising its click.
void quietIndex(RadioGroup *group, int index)
{
    auto handler = std::exchange(group->OnClick, {});
    group->assignIndex(index);
    group->OnClick = std::move(handler);
}

// Puts the window into the state the input chooses, the same whatever the
// previous input left.
void prepare(TfmMain &w, const Setup &s)
{
    w.ui.sbLeftRight->assignDown(s.leftRight);
    w.ui.sbTopDown->assignDown(s.topDown);
    quietIndex(w.ui.rgCap, s.capIndex);
    quietIndex(w.ui.rgChoice, s.searchMode);
    w.mirrorCapo = false;
    // Drawing the board is slow: only when the orientation changes.
    if ((w.leftRight != 0) != s.leftRight || (w.topDown != 0) != s.topDown || w.ui.pnlGriff->leftRight() != s.leftRight
        || w.ui.pnlGriff->topDown() != s.topDown)
        w.ApplyOrientation();
    else
        w.PlaceCapo();
    w.ui.cmbNames->assignIndex(s.chordIndex);

    const int cap = w.browser().cap();
    w.browser().reset();
    w.browser().setCapo(cap);
    w.browser().choose(ChordChoice{s.shift1, s.shift2, s.chordN, s.locchordN});
    w.ClearMarks();
    const int timeOfDay = s.timeOfDay;
    w.timeOfDayMs = [timeOfDay] { return timeOfDay; };
}

// The eight slots of chordN as the file holds them, transposed and ordered
// by the rules; nothing when the file lacks a byte of them.
std::optional<VariantSlots> modelSlots(QByteArrayView file, int chordN, int shift1, int shift2)
{
    const long long first = 16LL * chordN;
    if (chordN < 0 || first + 128 > file.size())
        return std::nullopt;
    VariantSlots loaded;
    for (std::size_t r = 0; r < 8; ++r) {
        std::array<std::uint8_t, 16> b{};
        for (std::size_t i = 0; i < 16; ++i)
            b[i] = static_cast<std::uint8_t>(file[first + static_cast<qsizetype>(16 * r + i)]);
        loaded[r] = ChordVariant::fromBytes(b);
        long long fret = static_cast<long long>(shift1) + shift2 + loaded[r].baseFret;
        if (fret >= 12)
            fret -= 12;
        if (fret < 0)
            fret += 12;
        loaded[r].baseFret = static_cast<std::uint8_t>(fret & 0xFF);
    }
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (std::size_t i = 0; i < 5; ++i) {
            if (loaded[i].baseFret > loaded[i + 1].baseFret) {
                std::swap(loaded[i], loaded[i + 1]);
                swapped = true;
            }
        }
    }
    return loaded;
}

void runAction(TfmMain &w, int action)
{
    switch (action) {
    case 0: w.guarded([&w] { w.RefreshChord(); }); break;
    case 1: w.ui.btNext->click(); break; // its handler runs guarded
    case 2: w.ui.btPrev->click(); break;
    case 3: w.guarded([&w] { w.ui.rgChoice->OnClick(); }); break;
    case 4: w.guarded([&w] { w.ui.rgCap->OnClick(); }); break;
    case 5: // a click on a mirror button: the button changes, then its handler runs
        w.ui.sbLeftRight->assignDown(!w.ui.sbLeftRight->isDownState());
        w.guarded([&w] { w.ui.sbLeftRight->OnClick(); });
        break;
    case 6:
        w.ui.sbTopDown->assignDown(!w.ui.sbTopDown->isDownState());
        w.guarded([&w] { w.ui.sbTopDown->OnClick(); });
        break;
    case 7: w.guarded([&w] { w.cmbNamesChange(); }); break;
    default: break;
    }
}

void checkAfterAction(TfmMain &w, QByteArrayView file, int action, int locBefore, const QStringList &log)
{
    const chords::ChordBrowser &chord = w.browser();
    const QString what = QStringLiteral("handler %1 (chordN %2, locchordN %3 → %4, cap %5)")
                             .arg(action)
                             .arg(chord.chordN())
                             .arg(locBefore)
                             .arg(chord.locchordN())
                             .arg(chord.cap());
    int missing = 0;
    for (const QString &entry : log) {
        FUZZ_REQUIRE(!entry.startsWith(QStringLiteral("error: ")), what + QStringLiteral(" failed: ") + entry);
        if (entry == kMissingChord)
            ++missing;
    }
    // A mirror click runs the pipeline twice: once for the capo selector it
    // mirrors, once for the new orientation.
    const int runs = action == 5 ? 2 : 1;
    const std::optional<VariantSlots> loaded = modelSlots(file, chord.chordN(), chord.shift1(), chord.shift2());
    if (loaded) {
        FUZZ_REQUIRE(missing == 0, what + QStringLiteral(": a chord in the file reported missing"));
        for (std::size_t i = 0; i < 8; ++i)
            FUZZ_REQUIRE(chord.variants()[i] == (*loaded)[i], what + QStringLiteral(": slot %1 holds %2, expected %3")
                                                                .arg(i + 1)
                                                                .arg(variantText(chord.variants()[i]),
                                                                     variantText((*loaded)[i])));
    } else {
        FUZZ_REQUIRE(missing >= 1 && missing <= runs,
                     what + QStringLiteral(": %1 reports of a missing chord, %2 runs").arg(missing).arg(runs));
    }

    const MarksGrid &grid = w.marks();
    if (grid.isEmpty())
        return;
    FUZZ_REQUIRE(chord.curVariant().present != 0, what + QStringLiteral(": an empty slot is shown"));
    FUZZ_REQUIRE(chord.prevVariant() == chord.curVariant(),
                 what + QStringLiteral(": prevVariant is not the variant shown"));
    const std::optional<Cells> expected = modelMarks(chord.curVariant(), chord.cap());
    FUZZ_REQUIRE(expected.has_value(), what + QStringLiteral(": the variant shown does not fit the capo"));
    FUZZ_REQUIRE(sameMarks(grid, *expected), what + QStringLiteral(": board\n%1expected\n%2").arg(grid.toText(), cellsText(*expected)));
    if (loaded && chord.locchordN() >= 1 && chord.locchordN() <= 8)
        FUZZ_REQUIRE(chord.curVariant() == (*loaded)[static_cast<std::size_t>(chord.locchordN() - 1)],
                     what + QStringLiteral(": the variant shown is not the one of its slot"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    fuzz::keepTemporaryFilesInMemory();
    static int argc = 1;
    static char name[] = "fuzz_shapefile";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv); // lives to the end of the run

    // A data folder of its own as the current directory, with fixed name
    // lists; the window lives to the end of the run.
    g_fixture = new WindowFixture(false);
    QStringList longNames;
    QStringList shortNames;
    for (int k = 0; k < kNameCount; ++k) {
        longNames.append(QStringLiteral("Аккорд %1").arg(k + 1));
        shortNames.append(QStringLiteral("A%1").arg(k + 1));
    }
    g_fixture->data.writeChords({}, longNames, shortNames);
    g_fixture->window();
    std::atexit([] { delete g_fixture; }); // removes the data folder
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    checkNameList(input);
    if (size < kHeaderSize)
        return 0;
    const Setup setup = decodeSetup(data);
    const QByteArrayView file = input.sliced(kHeaderSize);
    g_fixture->data.write(QStringLiteral("01.crd"), file.toByteArray());

    // The first records through the drawing rule, at every capo position. A
    // record's place in the file does not matter to the rule, and the records
    // of the chord on the board go through it with the window below; more
    // records here would only make each run slower.
    for (qsizetype at = 0; at + 16 <= file.size() && at < 16 * kDrawingRuleRecords; at += 16) {
        std::array<std::uint8_t, 16> b{};
        for (std::size_t i = 0; i < 16; ++i)
            b[i] = static_cast<std::uint8_t>(file[at + static_cast<qsizetype>(i)]);
        const ChordVariant v = ChordVariant::fromBytes(b);
        for (int cap = -1; cap <= 8; ++cap)
            checkDrawingRule(v, cap);
    }

    TfmMain &w = g_fixture->window();
    const chords::ChordBrowser &chord = w.browser();
    prepare(w, setup);
    ScriptedDialogs &dialogs = g_fixture->dialogs;
    for (const int action : setup.actions) {
        if (action > 7)
            continue;
        dialogs.log.clear();
        const int locBefore = chord.locchordN();
        const std::optional<VariantSlots> loaded = modelSlots(file, chord.chordN(), chord.shift1(), chord.shift2());
        runAction(w, action);
        checkAfterAction(w, file, action, locBefore, dialogs.log);

        // A present slot that fits the capo is shown as it is.
        if (action == 0 && loaded && locBefore >= 1 && locBefore <= 8) {
            const ChordVariant &v = (*loaded)[static_cast<std::size_t>(locBefore - 1)];
            const std::optional<Cells> expected = modelMarks(v, chord.cap());
            if (v.present != 0 && expected) {
                FUZZ_REQUIRE(chord.locchordN() == locBefore && chord.curVariant() == v
                                 && sameMarks(w.marks(), *expected),
                             QStringLiteral("slot %1 fits capo %2 but the board shows slot %3:\n%4")
                                 .arg(locBefore)
                                 .arg(chord.cap())
                                 .arg(chord.locchordN())
                                 .arg(w.marks().toText()));
            }
        }
    }
    dialogs.log.clear();
    return 0;
}

/*
 * Imports one song of a chord sheet as a PlySequence, with its words and a report. The bytes are
 * decoded as UTF-8 or Windows-1251, and the format is taken from the text's lines, with the path's
 * extension breaking a tie. The text is then split into songs and the chosen song is parsed into
 * builder entries. After that the note naming is settled, play turns the entries into sequence
 * lines, the words are tied to those lines through the place each line came from, and report
 * describes the result. Each step reads what the one before it left, so their order in importText
 * matters.
 */
#include "sheetimport.h"

#include "chordprotags.h"
#include "chordsymbol.h"
#include "chordtypes.h"
#include "cp1251.h"
#include "guitar.h"
#include "sheetlines.h"
#include "sheetreading.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringDecoder>

#include <array>
#include <cmath>

namespace {

using namespace sheet;
using chordpro::directiveOf;
using chordpro::Tag;

// The program's note as on its buttons, with the accidental as sheets write it.
QString noteText(char letter, int accidental)
{
    const std::string_view signs = guitar::sheetSigns(accidental);
    return QLatin1Char(letter) + QLatin1StringView(signs.data(), static_cast<qsizetype>(signs.size()));
}

QString namingText(NoteNaming naming)
{
    return naming == NoteNaming::German ? QStringLiteral("немецкие: H — си, B — си-бемоль")
                                        : QStringLiteral("английские: B — си, Bb — си-бемоль");
}

QString ordinalTitle(int number, const QString &title)
{
    return QStringLiteral("%1-я «%2»").arg(number).arg(title.isEmpty() ? QStringLiteral("без названия") : title);
}

// ================================================================== parse, play, report

// The lines of the song chosen, read into chords with their lines.
void parse(const QStringList &lines, const Song &song, SheetFormat format, ReadSong &r)
{
    if (format == SheetFormat::Plain)
        readPlain(lines, song, r);
    else
        readChordPro(lines, song, r);
    if (r.builder.entries().empty())
        throw SheetImportError(QStringLiteral("В тексте нет ни одного аккорда"), 0);
}

// The chords read, as the sequence plays them in a naming; placeOfLine gets
// the place in the words of each chord line.
PlySequence play(const ReadSong &r, NoteNaming naming, std::vector<int> &placeOfLine)
{
    const std::vector<Entry> &entries = r.builder.entries();
    const SheetState &st = r.state;
    PlySequence seq;
    seq.interval = st.interval;
    seq.capo = st.capo;
    // The lead-in beats before the first chord become the first delay, rounded to whole
    // milliseconds and capped at 2^30 so the int cannot overflow: interval 500 and 1.5 lead beats
    // give 750.
    seq.firstDelay = static_cast<int>(std::min<double>(std::round(static_cast<double>(st.interval) * r.builder.leadBeats()),
                                                       static_cast<double>(1 << 30)));
    // Gives the note in the chosen naming, shifted by the entry's transposition, and the library
    // type the mapping picked. Variant is 1; beats and extra time stay at their defaults for the
    // caller to set.
    const auto chordOf = [&](const Entry &e) {
        const ChordRead &read = r.reader.at(e.read);
        const Resolved n = resolve(read, naming, e.transpose);
        PlyChord c;
        c.letter = n.letter;
        c.accidental = n.accidental;
        c.type = read.mapping->type;
        c.variant = 1;
        return c;
    };
    // Exact timing written by the export gives one time per entry, taken as it stands and never
    // split. A count that differs from the chords read is a fault at the line that gave the times.
    if (st.exact.chords) {
        if (st.exact.chords->size() != entries.size())
            throw SheetImportError(QStringLiteral("Строка %1: времён %2, а аккордов %3")
                                       .arg(st.exact.chordsLine)
                                       .arg(st.exact.chords->size())
                                       .arg(entries.size()),
                                   st.exact.chordsLine);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            PlyChord c = chordOf(entries[i]);
            c.variant = (*st.exact.chords)[i].variant;
            c.beats = (*st.exact.chords)[i].beats;
            c.extraTime = (*st.exact.chords)[i].extraTime;
            seq.chords.push_back(c);
            placeOfLine.push_back(entries[i].place);
        }
    } else {
        seq.chords.reserve(entries.size());
        for (const Entry &e : entries) {
            const PlyChord chord = chordOf(e);
            int beats = e.beats;
            // A share of a beat as extra time, in the 10 ms steps of the file.
            int extra = 0;
            // The share is rounded to the file's 10 ms steps and clamped to 0..9990, or to
            // 10..9990 when the chord has no whole beat, so it still takes time: interval 500 and
            // a third of a beat give 166.67 ms, written as 170.
            if (e.part > 0) {
                const double ms = std::round(e.part * st.interval / 10.0) * 10.0;
                extra = static_cast<int>(std::clamp(ms, beats == 0 ? 10.0 : 0.0, static_cast<double>(MaxExtraTime)));
            }
            // A chord longer than a line holds goes on in lines of the same chord.
            while (beats > MaxLineBeats) {
                PlyChord c = chord;
                c.beats = MaxLineBeats;
                seq.chords.push_back(c);
                placeOfLine.push_back(e.place);
                beats -= MaxLineBeats;
            }
            // After the full lines of nine beats, the last line takes the beats left and alone
            // carries the extra time: 20 beats give lines of 9, 9 and 2. Each line records the
            // same place in the words.
            PlyChord c = chord;
            c.beats = beats;
            c.extraTime = extra;
            seq.chords.push_back(c);
            placeOfLine.push_back(e.place);
        }
    }
    // The export's interval and first delay replace those from the sheet's tempo and lead, after
    // all chords are built.
    if (st.exact.intervalAndDelay) {
        seq.interval = st.exact.intervalAndDelay->first;
        seq.firstDelay = st.exact.intervalAndDelay->second;
    }
    return seq;
}

// What became of each chord, line by line, then what holds for the sheet.
QStringList report(const ReadSong &r, const SheetImport &result, const std::vector<Song> &songs,
                   const SheetOptions &options)
{
    const Builder &b = r.builder;
    const NoteNaming naming = result.naming;
    QStringList report;
    QSet<QString> seen;
    for (const Event &ev : b.events()) {
        // Events without a chord reading carry their report text already made.
        if (ev.read < 0) {
            report.append(ev.text);
            continue;
        }
        const ChordRead &read = r.reader.at(ev.read);
        const ChordMapper::Mapping &m = *read.mapping;
        const Resolved n = resolve(read, naming, ev.transpose);
        // An exact mapping with its bass kept is reported once per symbol and transposition, keyed
        // as "Am" or "Am 2"; approximations and dropped basses are reported at every occurrence.
        if (m.exact && !n.bassDropped) {
            const QString key =
                ev.transpose == 0 ? read.symbol.text : read.symbol.text + QLatin1Char(' ') + QString::number(ev.transpose);
            if (seen.contains(key))
                continue;
            seen.insert(key);
        }
        const QString target =
            QStringLiteral("%1 %2 (тип %3)").arg(noteText(n.letter, n.accidental), m.typeName).arg(m.type);
        QStringList why;
        // Only one of these reasons is given, the triad fallback first; a dropped bass can be
        // added to any of them.
        if (m.triad)
            why.append(QStringLiteral("такого типа и более простого из тех же звуков в библиотеке нет, взято трезвучие"));
        else if (m.withoutThird)
            why.append(QStringLiteral("такого типа и более простого из тех же звуков в библиотеке нет, взят аккорд без терции"));
        else if (!m.exact)
            why.append(QStringLiteral("такого типа в библиотеке нет, взят ближайший проще"));
        if (n.bassDropped)
            why.append(QStringLiteral("бас %1 не показывается").arg(read.symbol.bassText));
        if (why.isEmpty())
            report.append(QStringLiteral("строка %1: %2 → %3").arg(ev.line).arg(read.symbol.text, target));
        else
            report.append(QStringLiteral("строка %1: %2 → %3: %4")
                              .arg(ev.line)
                              .arg(read.symbol.text, target, why.join(QStringLiteral("; "))));
    }
    if (r.state.gridIgnoredLyrics)
        report.append(QStringLiteral("аккорды в тексте песни не учтены: последовательность взята из сетки"));
    if (b.cyrillicLine() > 0)
        report.append(QStringLiteral("кириллические буквы в аккордах прочитаны как латинские (впервые в строке %1: «%2»)")
                          .arg(b.cyrillicLine())
                          .arg(b.cyrillicText()));
    // Other songs are listed only for a file of several, by their 1-based number, leaving out the
    // one imported.
    if (songs.size() > 1) {
        QStringList others;
        for (std::size_t k = 0; k < songs.size(); ++k) {
            if (static_cast<int>(k + 1) != options.song)
                others.append(ordinalTitle(static_cast<int>(k + 1), songs[k].title));
        }
        report.append(QStringLiteral("песен в файле: %1; взята %2; другие: %3")
                          .arg(songs.size())
                          .arg(ordinalTitle(options.song, songs[static_cast<std::size_t>(options.song - 1)].title),
                               others.join(QStringLiteral(", "))));
    }
    report.append(QStringLiteral("формат: %1").arg(result.format == SheetFormat::ChordPro
                                                        ? QStringLiteral("ChordPro")
                                                        : QStringLiteral("аккорды над словами")));
    // The naming line tells whether the option set it, or, for German, the first line that showed
    // a German name.
    if (options.naming)
        report.append(QStringLiteral("названия нот %1 (задано)").arg(namingText(naming)));
    else if (naming == NoteNaming::German)
        report.append(QStringLiteral("названия нот %1 (в строке %2 есть «%3»)")
                          .arg(namingText(naming))
                          .arg(b.germanLine())
                          .arg(b.germanText()));
    else
        report.append(QStringLiteral("названия нот %1").arg(namingText(naming)));
    // The chord count is of entries read; the line count can be larger, since long chords take
    // several lines.
    report.append(QStringLiteral("аккордов: %1, строк последовательности: %2, интервал %3 мс, каподастр %4")
                      .arg(b.entries().size())
                      .arg(result.sequence.chords.size())
                      .arg(result.sequence.interval)
                      .arg(result.sequence.capo));
    return report;
}

SheetImport importText(const QString &text, SheetFormat format, const ChordMapper &mapper,
                       const SheetOptions &options)
{
    const QStringList lines = linesOf(text);
    const std::vector<Song> songs = songsOf(lines);
    // The chosen song is checked against the songs found before any parsing, and the fault is one
    // of the whole sheet.
    if (options.song < 1 || options.song > static_cast<int>(songs.size()))
        throw SheetImportError(
            QStringLiteral("Песен в файле: %1; песни номер %2 в нём нет").arg(songs.size()).arg(options.song), 0);

    ReadSong r(mapper);
    parse(lines, songs[static_cast<std::size_t>(options.song - 1)], format, r);

    SheetImport result;
    result.format = format;
    for (const Song &s : songs)
        result.songs.append(s.title);
    result.title = r.state.title;
    // The naming is the option's, else the one the sheet itself gave, else German when a German
    // note name was seen, else English.
    result.naming = options.naming.value_or(
        r.state.naming.value_or(r.builder.germanLine() > 0 ? NoteNaming::German : NoteNaming::English));
    std::vector<int> placeOfLine;
    // Naming must be settled before play, and play must run before the words are tied, because it
    // fills placeOfLine with the word place of every sequence line, split lines included.
    result.sequence = play(r, result.naming, placeOfLine);
    if (r.wordsTied)
        result.words = r.words.tie(placeOfLine);
    if (result.words) {
        result.words->title = result.title;
        result.words->artist = r.artist;
        result.words->naming = result.naming;
    }
    // The report runs last since it reads the finished sequence, naming and format.
    result.report = report(r, result, songs, options);
    return result;
}

} // namespace

SheetFormat sheetFormatForPath(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    // Only these extensions mean ChordPro; anything else, no extension included, gives plain text.
    if (suffix == u"cho" || suffix == u"chopro" || suffix == u"chordpro" || suffix == u"pro" || suffix == u"crd")
        return SheetFormat::ChordPro;
    return SheetFormat::Plain;
}

SheetFormat sheetFormatOf(const QString &text, SheetFormat tie)
{
    const QStringList lines = linesOf(text);
    // Chord readings without a library: only whether a token is a chord counts.
    const ChordMapper none{QStringList()};
    ChordReader reader(none);
    int chordPro = 0;
    int plain = 0;
    std::optional<QString> skipUntil;
    bool inGrid = false;
    for (qsizetype k = 0; k < lines.size(); ++k) {
        const QStringView l = QStringView(lines[k]).trimmed();
        if (l.isEmpty())
            continue;
        // A braced line counts as a ChordPro line only when its directive name is made of
        // lowercase Latin letters, digits and underscores, so braces around other text are passed
        // over.
        if (l.startsWith(u'{') && l.endsWith(u'}')) {
            const auto d = directiveOf(l, static_cast<int>(k + 1));
            const bool word = !d->name.isEmpty() && std::all_of(d->name.begin(), d->name.end(), [](QChar c) {
                return (c >= u'a' && c <= u'z') || c == u'_' || c.isDigit();
            });
            if (!word)
                continue;
            ++chordPro;
            // A skipped section starts at a directive that opens one and ends at the directive
            // that closes it. Its directives still count as ChordPro, but no other line inside it
            // is counted.
            if (skipUntil && endsSkipped(*d, *skipUntil))
                skipUntil.reset();
            else if (!skipUntil)
                skipUntil = skippedSectionEnd(*d);
            // Inside a grid only directives are counted, since grid cells are neither lyrics nor
            // plain chord lines.
            if (d->section == chordpro::Grid)
                inGrid = d->tag == Tag::StartOf;
            continue;
        }
        if (skipUntil || inGrid)
            continue;
        // Bracket pairs are tried in turn until one holds a chord; an unclosed bracket ends the
        // search, and the line may still count as plain.
        if (l.contains(u'[')) {
            // Lyrics with a chord in brackets.
            qsizetype i = 0;
            bool chord = false;
            while (!chord && (i = l.indexOf(u'[', i)) >= 0) {
                const qsizetype end = l.indexOf(u']', i + 1);
                if (end < 0)
                    break;
                chord = reader.lookup(l.mid(i + 1, end - i - 1).trimmed()) != NotAChord;
                i = end + 1;
            }
            if (chord) {
                ++chordPro;
                continue;
            }
        }
        // The cheap word test runs first; only lines that pass it are read as chord lines, with
        // square brackets around chords accepted.
        if (mayBeChordLine(l) && readChordLine(l, reader, true).isChordLine())
            ++plain;
    }
    // Equal counts, none at all included, fall back to the given tie.
    if (chordPro != plain)
        return chordPro > plain ? SheetFormat::ChordPro : SheetFormat::Plain;
    return tie;
}

QString decodeSheetText(const QByteArray &bytes)
{
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    // A stateless decoder over the whole view flags any invalid sequence; then the whole text, not
    // just the bad part, is read as Windows-1251.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(view);
    if (!utf8.hasError())
        return text;
    return cp1251::decode(view);
}

QStringList sheetSongTitles(const QByteArray &bytes)
{
    QStringList titles;
    // Titles come from the same split into songs as the import, one entry per song.
    for (const Song &s : songsOf(linesOf(decodeSheetText(bytes))))
        titles.append(s.title);
    return titles;
}

SheetImport importSheet(const QByteArray &bytes, SheetFormat format, const ChordMapper &mapper,
                        const SheetOptions &options)
{
    return importText(decodeSheetText(bytes), format, mapper, options);
}

SheetImport importSheetFile(const QByteArray &bytes, const QString &path, const ChordMapper &mapper,
                            const SheetOptions &options)
{
    const QString text = decodeSheetText(bytes);
    return importText(text, sheetFormatOf(text, sheetFormatForPath(path)), mapper, options);
}

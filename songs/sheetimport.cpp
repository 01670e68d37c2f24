#include "sheetimport.h"

#include "chordsymbol.h"
#include "chordtypes.h"
#include "cp1251.h"
#include "guitar.h"
#include "sheetlines.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringDecoder>

#include <array>
#include <cmath>

namespace {

using namespace sheet;

// The program's note as on its buttons, with the accidental as sheets write it.
QString noteText(char letter, int accidental)
{
    const std::string_view signs = guitar::sheetSigns(accidental);
    return QLatin1Char(letter) + QLatin1StringView(signs.data(), static_cast<qsizetype>(signs.size()));
}

// ================================================================== directives and songs

struct Directive {
    QString name; // lower case
    QStringView value;
};

// A line "{name: value}" or "{name}"; unset for other lines. Throws for a
// brace left open.
std::optional<Directive> directiveOf(QStringView l, int line)
{
    if (!l.startsWith(u'{'))
        return std::nullopt;
    if (!l.endsWith(u'}'))
        throw SheetImportError(QStringLiteral("Строка %1: директива не закрыта скобкой «}»").arg(line), line);
    const QStringView body = l.mid(1, l.size() - 2).trimmed();
    qsizetype split = 0;
    while (split < body.size() && body[split] != u':' && !body[split].isSpace())
        ++split;
    Directive d;
    d.name = body.left(split).toString().toLower();
    QStringView value = body.mid(split);
    if (value.startsWith(u':'))
        value = value.mid(1);
    d.value = value.trimmed();
    return d;
}

bool isNewSong(QStringView trimmed)
{
    if (!trimmed.startsWith(u'{') || !trimmed.endsWith(u'}'))
        return false;
    const QString name = trimmed.mid(1, trimmed.size() - 2).trimmed().toString().toLower();
    return name == u"new_song" || name == u"ns";
}

struct Song {
    qsizetype begin = 0;
    qsizetype end = 0;
    QString title;
};

std::vector<Song> songsOf(const QStringList &lines)
{
    std::vector<Song> songs(1);
    for (qsizetype k = 0; k < lines.size(); ++k) {
        const QStringView l = QStringView(lines[k]).trimmed();
        if (!l.startsWith(u'{'))
            continue;
        if (isNewSong(l)) {
            songs.back().end = k;
            songs.push_back({k + 1, 0, {}});
            continue;
        }
        if (songs.back().title.isEmpty() && l.endsWith(u'}')) {
            const auto d = directiveOf(l, static_cast<int>(k + 1));
            if (d && (d->name == u"title" || d->name == u"t"))
                songs.back().title = d->value.toString();
        }
    }
    songs.back().end = lines.size();
    return songs;
}

QStringList linesOf(const QString &text)
{
    QStringList lines = text.split(u'\n');
    for (QString &l : lines) {
        if (l.endsWith(u'\r'))
            l.chop(1);
    }
    return lines;
}

int parseInt(QStringView text, int line, const QString &what, int low, int high)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || v < low || v > high)
        throw SheetImportError(QStringLiteral("Строка %1: %2 «%3» — нужно целое число от %4 до %5")
                                   .arg(line)
                                   .arg(what, text.trimmed().toString())
                                   .arg(low)
                                   .arg(high),
                               line);
    return v;
}

struct ExactTiming {
    std::optional<std::pair<int, int>> intervalAndDelay; // {x_virsalon_timing}
    std::optional<std::vector<PlyChord>> chords;          // {x_virsalon_chords}: variant, beats, extra
    int chordsLine = 0;
};

void readExactChords(ExactTiming &exact, QStringView value, int line)
{
    if (!exact.chords) {
        exact.chords.emplace();
        exact.chordsLine = line;
    }
    for (const QStringView token : wordsOf(value)) {
        const QList<QStringView> parts = token.split(u'.');
        if (parts.size() != 3)
            throw SheetImportError(
                QStringLiteral("Строка %1: «%2» — нужно вариант.доли.мс").arg(line).arg(token.toString()), line);
        PlyChord c;
        c.variant = parseInt(parts[0], line, QStringLiteral("вариант"), 1, 8);
        c.beats = parseInt(parts[1], line, QStringLiteral("число долей"), 0, MaxLineBeats);
        c.extraTime = parseInt(parts[2], line, QStringLiteral("добавочное время"), 0, MaxExtraTime);
        if (c.extraTime % 10 != 0)
            throw SheetImportError(QStringLiteral("Строка %1: добавочное время %2 не кратно 10").arg(line).arg(c.extraTime),
                                   line);
        exact.chords->push_back(c);
    }
}

// Sections of a ChordPro sheet that hold no lyrics: what starts them, what ends them.
std::optional<QString> skippedSectionEnd(const QString &name)
{
    if (name == u"sot" || name == u"start_of_tab")
        return name == u"sot" ? QStringLiteral("eot") : QStringLiteral("end_of_tab");
    static const QString start = QStringLiteral("start_of_");
    if (!name.startsWith(start))
        return std::nullopt;
    const QString what = name.mid(start.size());
    if (what == u"chorus" || what == u"verse" || what == u"bridge" || what == u"grid" || what.isEmpty())
        return std::nullopt;
    return QStringLiteral("end_of_") + what;
}

// ================================================================== reading a song

struct SheetState {
    int interval = DefaultInterval;
    bool tempoSeen = false;
    int capo = 0;
    QString title;
    ExactTiming exact;
    bool gridIgnoredLyrics = false;
};

void readPlain(const QStringList &lines, const Song &song, Builder &b, BarPlayer &player)
{
    for (qsizetype k = song.begin; k < song.end; ++k) {
        const int line = static_cast<int>(k + 1);
        const QStringView l = QStringView(lines[k]).trimmed();
        if (l.isEmpty() || isNewSong(l) || !mayBeChordLine(l))
            continue;
        const ChordLine cl = readChordLine(l, b.reader(), true);
        if (!cl.isChordLine())
            continue;
        if (cl.words > 0)
            throw Builder::notAChord(cl.firstWord(), line);
        player.play(cl.items, LineMode::Chords, line, DefaultBeatsPerBar);
    }
}

void readChordPro(const QStringList &lines, const Song &song, Builder &b, BarPlayer &player, SheetState &st)
{
    bool hasGrid = false;
    for (qsizetype k = song.begin; k < song.end; ++k) {
        const QString t = lines[k].trimmed().toLower();
        if (t.startsWith(QStringLiteral("{start_of_grid")) || t.startsWith(QStringLiteral("{sog")))
            hasGrid = true;
    }
    int beatsPerBar = DefaultBeatsPerBar;
    bool inGrid = false;
    std::optional<QString> skipUntil;
    QStringList lyricChords; // with a grid: the chords of the lyrics, to compare
    QStringList gridChords;

    for (qsizetype k = song.begin; k < song.end; ++k) {
        const int line = static_cast<int>(k + 1);
        const QStringView l = QStringView(lines[k]).trimmed();
        if (l.isEmpty())
            continue;
        if (skipUntil) {
            if (l.startsWith(u'{') && l.endsWith(u'}') && directiveOf(l, line)->name == *skipUntil)
                skipUntil.reset();
            continue;
        }
        if (l.startsWith(u'#'))
            continue;
        if (const auto d = directiveOf(l, line)) {
            const QString &name = d->name;
            const QStringView value = d->value;
            if (name == u"title" || name == u"t") {
                if (st.title.isEmpty())
                    st.title = value.toString();
            } else if (name == u"capo") {
                st.capo = parseInt(value, line, QStringLiteral("каподастр"), 0, 7);
            } else if (name == u"tempo") {
                bool ok = false;
                const double bpm = value.toString().replace(u',', u'.').toDouble(&ok);
                // Up to one beat a millisecond.
                if (!ok || !(bpm > 0.0 && bpm <= 60000.0))
                    throw SheetImportError(
                        QStringLiteral("Строка %1: темп «%2» — нужно число ударов в минуту больше 0 и до 60000")
                            .arg(line)
                            .arg(value.toString()),
                        line);
                const int ms = static_cast<int>(std::min(std::lround(60000.0 / bpm), 1L << 30));
                if (st.tempoSeen && ms != st.interval)
                    b.note(line, QStringLiteral("строка %1: темп меняется; в последовательности один интервал, взят первый")
                                     .arg(line));
                else
                    st.interval = ms;
                st.tempoSeen = true;
            } else if (name == u"time") {
                const qsizetype slash = value.indexOf(u'/');
                beatsPerBar = parseInt(slash < 0 ? value : value.left(slash), line, QStringLiteral("размер"), 1, 32);
            } else if (name == u"transpose") {
                const int semitones =
                    value.isEmpty() ? 0 : parseInt(value, line, QStringLiteral("транспонирование"), -24, 24);
                b.setTranspose(semitones);
                b.note(line, QStringLiteral("строка %1: транспонирование: аккорды дальше сдвинуты на %2 (полутонов)")
                                 .arg(line)
                                 .arg(semitones > 0 ? QStringLiteral("+%1").arg(semitones) : QString::number(semitones)));
            } else if (name == u"start_of_grid" || name == u"sog") {
                inGrid = true;
                player.startSection();
            } else if (name == u"end_of_grid" || name == u"eog") {
                inGrid = false;
            } else if (name == u"x_virsalon_timing") {
                const std::vector<QStringView> parts = wordsOf(value);
                if (parts.size() != 2)
                    throw SheetImportError(QStringLiteral("Строка %1: нужно два числа: интервал и задержка").arg(line),
                                           line);
                st.exact.intervalAndDelay = {parseInt(parts[0], line, QStringLiteral("интервал"), 0, 1 << 30),
                                             parseInt(parts[1], line, QStringLiteral("задержка"), 0, 1 << 30)};
            } else if (name == u"x_virsalon_chords") {
                readExactChords(st.exact, value, line);
            } else if (!inGrid) {
                skipUntil = skippedSectionEnd(name);
            }
            continue;
        }
        if (inGrid) {
            const std::vector<Item> items = gridItems(l, line, b.reader());
            for (const Item &i : items) {
                if (i.kind == Item::Chord)
                    gridChords.append(i.text.toString());
            }
            player.play(items, LineMode::Grid, line, beatsPerBar);
        } else if (l.contains(u'[')) {
            qsizetype i = 0;
            while ((i = l.indexOf(u'[', i)) >= 0) {
                const qsizetype end = l.indexOf(u']', i + 1);
                if (end < 0)
                    throw SheetImportError(QStringLiteral("Строка %1: скобка «[» не закрыта").arg(line), line);
                const QStringView inside = l.mid(i + 1, end - i - 1).trimmed();
                i = end + 1;
                if (inside.startsWith(u'*')) // "[*…]" is an annotation
                    continue;
                if (hasGrid)
                    lyricChords.append(inside.toString());
                else
                    b.chord(inside, line, beatsPerBar, 0);
            }
        } else if (!hasGrid && mayBeChordLine(l)) {
            const ChordLine cl = readChordLine(l, b.reader(), false);
            if (!cl.isChordLine())
                continue;
            if (cl.words > 0)
                throw Builder::notAChord(cl.firstWord(), line);
            player.play(cl.items, LineMode::Chords, line, beatsPerBar);
        }
    }
    st.gridIgnoredLyrics = hasGrid && !lyricChords.isEmpty() && lyricChords != gridChords;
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

SheetImport importText(const QString &text, SheetFormat format, const ChordMapper &mapper,
                       const SheetOptions &options)
{
    const QStringList lines = linesOf(text);
    const std::vector<Song> songs = songsOf(lines);
    SheetImport result;
    result.format = format;
    for (const Song &s : songs)
        result.songs.append(s.title);
    if (options.song < 1 || options.song > static_cast<int>(songs.size()))
        throw SheetImportError(
            QStringLiteral("Песен в файле: %1; песни номер %2 в нём нет").arg(songs.size()).arg(options.song), 0);
    const Song &song = songs[static_cast<std::size_t>(options.song - 1)];

    ChordReader reader(mapper);
    Builder b(reader);
    BarPlayer player(b);
    SheetState st;
    if (format == SheetFormat::Plain)
        readPlain(lines, song, b, player);
    else
        readChordPro(lines, song, b, player, st);
    result.title = st.title;

    const std::vector<Entry> &entries = b.entries();
    if (entries.empty())
        throw SheetImportError(QStringLiteral("В тексте нет ни одного аккорда"), 0);

    const NoteNaming naming = options.naming.value_or(b.germanLine() > 0 ? NoteNaming::German : NoteNaming::English);
    result.naming = naming;

    PlySequence &seq = result.sequence;
    seq.interval = st.interval;
    seq.capo = st.capo;
    seq.firstDelay = static_cast<int>(
        std::min<double>(std::round(static_cast<double>(st.interval) * b.leadBeats()), static_cast<double>(1 << 30)));
    const auto chordOf = [&](const Entry &e) {
        const ChordRead &r = reader.at(e.read);
        const Resolved n = resolve(r, naming, e.transpose);
        PlyChord c;
        c.letter = n.letter;
        c.accidental = n.accidental;
        c.type = r.mapping->type;
        c.variant = 1;
        return c;
    };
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
        }
    } else {
        seq.chords.reserve(entries.size());
        for (const Entry &e : entries) {
            const PlyChord chord = chordOf(e);
            int beats = e.beats;
            // A share of a beat as extra time, in the 10 ms steps of the file.
            int extra = 0;
            if (e.part > 0) {
                const double ms = std::round(e.part * st.interval / 10.0) * 10.0;
                extra = static_cast<int>(std::clamp(ms, beats == 0 ? 10.0 : 0.0, static_cast<double>(MaxExtraTime)));
            }
            // A chord longer than a line holds goes on in lines of the same chord.
            while (beats > MaxLineBeats) {
                PlyChord c = chord;
                c.beats = MaxLineBeats;
                seq.chords.push_back(c);
                beats -= MaxLineBeats;
            }
            PlyChord c = chord;
            c.beats = beats;
            c.extraTime = extra;
            seq.chords.push_back(c);
        }
    }
    if (st.exact.intervalAndDelay) {
        seq.interval = st.exact.intervalAndDelay->first;
        seq.firstDelay = st.exact.intervalAndDelay->second;
    }

    // The report, now that the naming is known.
    QStringList &report = result.report;
    QSet<QString> seen;
    for (const Event &ev : b.events()) {
        if (ev.read < 0) {
            report.append(ev.text);
            continue;
        }
        const ChordRead &r = reader.at(ev.read);
        const ChordMapper::Mapping &m = *r.mapping;
        const Resolved n = resolve(r, naming, ev.transpose);
        if (m.exact && !n.bassDropped) {
            const QString key = ev.transpose == 0 ? r.symbol.text : r.symbol.text + QLatin1Char(' ') + QString::number(ev.transpose);
            if (seen.contains(key))
                continue;
            seen.insert(key);
        }
        const QString target =
            QStringLiteral("%1 %2 (тип %3)").arg(noteText(n.letter, n.accidental), m.typeName).arg(m.type);
        QStringList why;
        if (m.triad)
            why.append(QStringLiteral("такого типа и более простого из тех же звуков в библиотеке нет, взято трезвучие"));
        else if (!m.exact)
            why.append(QStringLiteral("такого типа в библиотеке нет, взят ближайший проще"));
        if (n.bassDropped)
            why.append(QStringLiteral("бас %1 не показывается").arg(r.symbol.bassText));
        if (why.isEmpty())
            report.append(QStringLiteral("строка %1: %2 → %3").arg(ev.line).arg(r.symbol.text, target));
        else
            report.append(QStringLiteral("строка %1: %2 → %3: %4")
                              .arg(ev.line)
                              .arg(r.symbol.text, target, why.join(QStringLiteral("; "))));
    }
    if (st.gridIgnoredLyrics)
        report.append(QStringLiteral("аккорды в тексте песни не учтены: последовательность взята из сетки"));
    if (b.cyrillicLine() > 0)
        report.append(QStringLiteral("кириллические буквы в аккордах прочитаны как латинские (впервые в строке %1: «%2»)")
                          .arg(b.cyrillicLine())
                          .arg(b.cyrillicText()));
    if (songs.size() > 1) {
        QStringList others;
        for (std::size_t k = 0; k < songs.size(); ++k) {
            if (static_cast<int>(k + 1) != options.song)
                others.append(ordinalTitle(static_cast<int>(k + 1), songs[k].title));
        }
        report.append(QStringLiteral("песен в файле: %1; взята %2; другие: %3")
                          .arg(songs.size())
                          .arg(ordinalTitle(options.song, song.title), others.join(QStringLiteral(", "))));
    }
    report.append(QStringLiteral("формат: %1").arg(format == SheetFormat::ChordPro ? QStringLiteral("ChordPro")
                                                                                 : QStringLiteral("аккорды над словами")));
    if (options.naming)
        report.append(QStringLiteral("названия нот %1 (задано)").arg(namingText(naming)));
    else if (naming == NoteNaming::German)
        report.append(QStringLiteral("названия нот %1 (в строке %2 есть «%3»)")
                          .arg(namingText(naming))
                          .arg(b.germanLine())
                          .arg(b.germanText()));
    else
        report.append(QStringLiteral("названия нот %1").arg(namingText(naming)));
    report.append(QStringLiteral("аккордов: %1, строк последовательности: %2, интервал %3 мс, каподастр %4")
                      .arg(entries.size())
                      .arg(seq.chords.size())
                      .arg(seq.interval)
                      .arg(seq.capo));
    return result;
}

} // namespace

SheetFormat sheetFormatForPath(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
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
        if (l.startsWith(u'{') && l.endsWith(u'}')) {
            const auto d = directiveOf(l, static_cast<int>(k + 1));
            const bool word = !d->name.isEmpty() && std::all_of(d->name.begin(), d->name.end(), [](QChar c) {
                return (c >= u'a' && c <= u'z') || c == u'_' || c.isDigit();
            });
            if (!word)
                continue;
            ++chordPro;
            if (skipUntil && d->name == *skipUntil)
                skipUntil.reset();
            else if (!skipUntil)
                skipUntil = skippedSectionEnd(d->name);
            if (d->name == u"start_of_grid" || d->name == u"sog")
                inGrid = true;
            if (d->name == u"end_of_grid" || d->name == u"eog")
                inGrid = false;
            continue;
        }
        if (skipUntil || inGrid)
            continue;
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
        if (mayBeChordLine(l) && readChordLine(l, reader, true).isChordLine())
            ++plain;
    }
    if (chordPro != plain)
        return chordPro > plain ? SheetFormat::ChordPro : SheetFormat::Plain;
    return tie;
}

QString decodeSheetText(const QByteArray &bytes)
{
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(view);
    if (!utf8.hasError())
        return text;
    return cp1251::decode(view);
}

QStringList sheetSongTitles(const QByteArray &bytes)
{
    QStringList titles;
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

#include "sheetimport.h"

#include "chordsymbol.h"
#include "cp1251.h"
#include "guitar.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include <cmath>

namespace {

// The program's note as on its buttons, with the accidental as sheets write it.
QString noteText(char letter, int accidental)
{
    const std::string_view signs = guitar::sheetSigns(accidental);
    return QLatin1Char(letter) + QLatin1StringView(signs.data(), static_cast<qsizetype>(signs.size()));
}

// The chords of a sheet in playing order, with their beats.
class Builder {
public:
    explicit Builder(const ChordMapper &mapper) : m_mapper(mapper) {}

    struct Entry {
        PlyChord chord;
        int beats = 0;
        int line = 0;
    };

    // A chord symbol (or "N.C.") in line `line`, held for `beats` beats.
    void chord(QStringView token, int line, int beats)
    {
        if (isNoChord(token)) {
            if (m_entries.empty())
                m_leadBeats += beats;
            else
                m_entries.back().beats += beats;
            m_report.append(QStringLiteral("строка %1: %2 — без аккорда, время отдано %3")
                                .arg(line)
                                .arg(token.toString(),
                                     m_entries.empty() ? QStringLiteral("задержке первого аккорда")
                                                       : QStringLiteral("аккорду перед ним")));
            return;
        }
        const ChordSymbolResult parsed = parseChordSymbol(token);
        if (!parsed.symbol)
            throw SheetImportError(
                QStringLiteral("Строка %1: «%2» — не аккорд (%3)").arg(line).arg(token.toString(), parsed.error), line);
        const ChordSymbol &sym = *parsed.symbol;
        const auto mapping = m_mapper.map(sym);
        if (!mapping)
            throw SheetImportError(
                QStringLiteral("Строка %1: для аккорда «%2» в библиотеке нет даже простого трезвучия")
                    .arg(line)
                    .arg(sym.text),
                line);
        Entry e;
        e.chord.letter = sym.letter;
        e.chord.accidental = sym.accidental;
        e.chord.type = mapping->type;
        e.chord.variant = 1;
        e.beats = beats;
        e.line = line;
        m_entries.push_back(e);
        report(sym, *mapping, line);
    }

    // A grid cell that continues the chord before it.
    void extend(int line)
    {
        if (m_entries.empty() && m_leadBeats == 0)
            throw SheetImportError(QStringLiteral("Строка %1: доля продолжает аккорд, а аккорда до неё нет").arg(line),
                                   line);
        if (m_entries.empty())
            ++m_leadBeats;
        else
            ++m_entries.back().beats;
    }

    [[nodiscard]] const std::vector<Entry> &entries() const { return m_entries; }
    [[nodiscard]] int leadBeats() const { return m_leadBeats; }
    QStringList &reportLines() { return m_report; }

private:
    void report(const ChordSymbol &sym, const ChordMapper::Mapping &m, int line)
    {
        const QString target = QStringLiteral("%1 %2 (тип %3)")
                                   .arg(noteText(sym.letter, sym.accidental), m.typeName)
                                   .arg(m.type);
        if (m.exact && !m.bassDropped) {
            if (m_seen.contains(sym.text))
                return;
            m_seen.insert(sym.text);
            m_report.append(QStringLiteral("строка %1: %2 → %3").arg(line).arg(sym.text, target));
            return;
        }
        QStringList why;
        if (!m.exact)
            why.append(QStringLiteral("такого типа в библиотеке нет, взят ближайший проще"));
        if (m.bassDropped)
            why.append(QStringLiteral("бас %1 не показывается").arg(sym.bassText));
        m_report.append(QStringLiteral("строка %1: %2 → %3: %4").arg(line).arg(sym.text, target, why.join(QStringLiteral("; "))));
    }

    const ChordMapper &m_mapper;
    std::vector<Entry> m_entries;
    int m_leadBeats = 0;
    QStringList m_report;
    QSet<QString> m_seen;
};

struct ExactTiming {
    std::optional<std::pair<int, int>> intervalAndDelay; // {x_virsalon_timing}
    std::optional<std::vector<PlyChord>> chords;          // {x_virsalon_chords}: variant, beats, extra
    int chordsLine = 0;
};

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

bool isBarToken(QStringView t)
{
    if (t.isEmpty() || !t.contains(u'|'))
        return false;
    if (t.front() == u'|' && t.size() > 1 && t.mid(1).toString().toInt() > 0)
        return true; // "|2": the second ending
    for (QChar c : t) {
        if (c != u'|' && c != u':' && c != u'.')
            return false;
    }
    return true;
}

const QRegularExpression &blanks()
{
    static const QRegularExpression re(QStringLiteral("\\s+"));
    return re;
}

void gridLine(Builder &b, QStringView text, int line)
{
    const QStringList tokens = text.toString().split(blanks(), Qt::SkipEmptyParts);
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        if (isBarToken(tokens[i])) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    qsizetype from = 0;
    qsizetype to = tokens.size();
    if (first >= 0) {
        from = first + 1;
        to = last;
    }
    for (qsizetype i = from; i < to; ++i) {
        const QString &cell = tokens[i];
        if (isBarToken(cell))
            continue;
        if (cell == u"." || cell == u"/") {
            b.extend(line);
        } else if (cell.contains(u'~') || cell == u"%" || cell == u"%%") {
            throw SheetImportError(
                QStringLiteral("Строка %1: клетка «%2» сетки не поддерживается: одна доля — один аккорд или «.»")
                    .arg(line)
                    .arg(cell),
                line);
        } else {
            b.chord(cell, line, 1);
        }
    }
}

void lyricLine(Builder &b, QStringView text, int line, int beatsPerBar)
{
    qsizetype i = 0;
    while ((i = text.indexOf(u'[', i)) >= 0) {
        const qsizetype end = text.indexOf(u']', i + 1);
        if (end < 0)
            throw SheetImportError(QStringLiteral("Строка %1: скобка «[» не закрыта").arg(line), line);
        const QStringView inside = text.mid(i + 1, end - i - 1).trimmed();
        if (!inside.startsWith(u'*')) // "[*…]" is an annotation
            b.chord(inside, line, beatsPerBar);
        i = end + 1;
    }
}

void readExactChords(ExactTiming &exact, QStringView value, int line)
{
    std::vector<PlyChord> chords;
    for (const QString &token : value.toString().split(blanks(), Qt::SkipEmptyParts)) {
        const QStringList parts = token.split(u'.');
        if (parts.size() != 3)
            throw SheetImportError(QStringLiteral("Строка %1: «%2» — нужно вариант.доли.мс").arg(line).arg(token), line);
        PlyChord c;
        c.variant = parseInt(parts[0], line, QStringLiteral("вариант"), 1, 8);
        c.beats = parseInt(parts[1], line, QStringLiteral("число долей"), 0, MaxLineBeats);
        c.extraTime = parseInt(parts[2], line, QStringLiteral("добавочное время"), 0, MaxExtraTime);
        if (c.extraTime % 10 != 0)
            throw SheetImportError(QStringLiteral("Строка %1: добавочное время %2 не кратно 10").arg(line).arg(c.extraTime),
                                   line);
        chords.push_back(c);
    }
    exact.chords = std::move(chords);
    exact.chordsLine = line;
}

} // namespace

SheetFormat sheetFormatForPath(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"cho" || suffix == u"chopro" || suffix == u"chordpro" || suffix == u"pro" || suffix == u"crd")
        return SheetFormat::ChordPro;
    return SheetFormat::Plain;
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

SheetImport importSheet(const QByteArray &bytes, SheetFormat format, const ChordMapper &mapper)
{
    const QString text = decodeSheetText(bytes);
    QStringList lines = text.split(u'\n');
    for (QString &l : lines) {
        if (l.endsWith(u'\r'))
            l.chop(1);
    }

    SheetImport result;
    Builder b(mapper);
    ExactTiming exact;
    int interval = DefaultInterval;
    bool tempoSeen = false;
    int capo = 0;

    if (format == SheetFormat::Plain) {
        for (qsizetype k = 0; k < lines.size(); ++k) {
            const QStringList tokens = lines[k].split(blanks(), Qt::SkipEmptyParts);
            if (tokens.isEmpty())
                continue;
            const bool allChords = std::all_of(tokens.begin(), tokens.end(), [](const QString &t) {
                return isNoChord(t) || parseChordSymbol(t).symbol.has_value();
            });
            if (!allChords)
                continue;
            for (const QString &t : tokens)
                b.chord(t, static_cast<int>(k + 1), DefaultBeatsPerBar);
        }
    } else {
        bool hasGrid = false;
        for (const QString &l : lines) {
            const QString t = l.trimmed().toLower();
            if (t.startsWith(QStringLiteral("{start_of_grid")) || t.startsWith(QStringLiteral("{sog")))
                hasGrid = true;
        }
        int beatsPerBar = DefaultBeatsPerBar;
        bool inGrid = false;
        for (qsizetype k = 0; k < lines.size(); ++k) {
            const int line = static_cast<int>(k + 1);
            const QStringView l = QStringView(lines[k]).trimmed();
            if (l.startsWith(u'#'))
                continue;
            if (l.startsWith(u'{')) {
                if (!l.endsWith(u'}'))
                    throw SheetImportError(QStringLiteral("Строка %1: директива не закрыта скобкой «}»").arg(line), line);
                const QStringView body = l.mid(1, l.size() - 2).trimmed();
                qsizetype split = 0;
                while (split < body.size() && body[split] != u':' && !body[split].isSpace())
                    ++split;
                const QString name = body.left(split).toString().toLower();
                QStringView value = body.mid(split);
                if (value.startsWith(u':'))
                    value = value.mid(1);
                value = value.trimmed();
                if (name == u"title" || name == u"t") {
                    if (result.title.isEmpty())
                        result.title = value.toString();
                } else if (name == u"capo") {
                    capo = parseInt(value, line, QStringLiteral("каподастр"), 0, 7);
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
                    if (tempoSeen && ms != interval)
                        result.report.append(
                            QStringLiteral("строка %1: темп меняется; в последовательности один интервал, взят первый")
                                .arg(line));
                    else
                        interval = ms;
                    tempoSeen = true;
                } else if (name == u"time") {
                    const qsizetype slash = value.indexOf(u'/');
                    beatsPerBar = parseInt(slash < 0 ? value : value.left(slash), line, QStringLiteral("размер"), 1, 32);
                } else if (name == u"start_of_grid" || name == u"sog") {
                    inGrid = true;
                } else if (name == u"end_of_grid" || name == u"eog") {
                    inGrid = false;
                } else if (name == u"x_virsalon_timing") {
                    const QStringList parts = value.toString().split(blanks(), Qt::SkipEmptyParts);
                    if (parts.size() != 2)
                        throw SheetImportError(QStringLiteral("Строка %1: нужно два числа: интервал и задержка").arg(line),
                                               line);
                    exact.intervalAndDelay = {parseInt(parts[0], line, QStringLiteral("интервал"), 0, 1 << 30),
                                              parseInt(parts[1], line, QStringLiteral("задержка"), 0, 1 << 30)};
                } else if (name == u"x_virsalon_chords") {
                    readExactChords(exact, value, line);
                }
                continue;
            }
            if (inGrid)
                gridLine(b, l, line);
            else if (!hasGrid)
                lyricLine(b, l, line, beatsPerBar);
        }
        if (hasGrid && std::any_of(lines.begin(), lines.end(), [](const QString &l) {
                return !l.trimmed().startsWith(u'{') && l.contains(u'[');
            }))
            b.reportLines().append(QStringLiteral("аккорды в тексте песни не учтены: последовательность взята из сетки"));
    }

    const auto &entries = b.entries();
    if (entries.empty())
        throw SheetImportError(QStringLiteral("В тексте нет ни одного аккорда"), 0);

    PlySequence &seq = result.sequence;
    seq.interval = interval;
    seq.capo = capo;
    seq.firstDelay = static_cast<int>(std::min<long long>(static_cast<long long>(interval) * b.leadBeats(), 1 << 30));
    if (exact.chords) {
        if (exact.chords->size() != entries.size())
            throw SheetImportError(QStringLiteral("Строка %1: времён %2, а аккордов %3")
                                       .arg(exact.chordsLine)
                                       .arg(exact.chords->size())
                                       .arg(entries.size()),
                                   exact.chordsLine);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            PlyChord c = entries[i].chord;
            c.variant = (*exact.chords)[i].variant;
            c.beats = (*exact.chords)[i].beats;
            c.extraTime = (*exact.chords)[i].extraTime;
            seq.chords.push_back(c);
        }
    } else {
        for (const auto &e : entries) {
            int beats = e.beats;
            // A chord longer than a line holds goes on in lines of the same chord.
            while (beats > MaxLineBeats) {
                PlyChord c = e.chord;
                c.beats = MaxLineBeats;
                seq.chords.push_back(c);
                beats -= MaxLineBeats;
            }
            PlyChord c = e.chord;
            c.beats = beats;
            seq.chords.push_back(c);
        }
    }
    if (exact.intervalAndDelay) {
        seq.interval = exact.intervalAndDelay->first;
        seq.firstDelay = exact.intervalAndDelay->second;
    }
    result.report.append(QStringLiteral("аккордов: %1, строк последовательности: %2, интервал %3 мс, каподастр %4")
                             .arg(entries.size())
                             .arg(seq.chords.size())
                             .arg(seq.interval)
                             .arg(seq.capo));
    QStringList all = b.reportLines();
    all.append(result.report);
    result.report = all;
    return result;
}

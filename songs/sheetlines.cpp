/*
 * Breaks the lines of a chord sheet into items a caller plays: bar lines, holds, repeats of bars,
 * repeat counts, chords and stray words. readChordLine strips a label, joins groups in
 * parentheses, pairs spaced repeat marks and splits the remaining tokens at bar lines. It counts
 * chords, marks and words on the ChordLine so the caller can decide whether the line is a chord
 * line at all; mayBeChordLine is a cheaper test on words alone. gridItems reads a grid line
 * strictly, throwing on any cell that is neither chord nor mark, and resolve gives the note a
 * chord reading plays in a naming and transposition.
 */
#include "sheetlines.h"

#include <QList>
#include <QSet>

namespace sheet {

// ================================================================== words

// The words of a text between blanks, as views into it.
std::vector<QStringView> wordsOf(QStringView text)
{
    // Each word is a view into text, so text must outlive the result; blank or empty text gives no
    // words, and no word is ever empty.
    std::vector<QStringView> out;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && text[i].isSpace())
            ++i;
        const qsizetype start = i;
        while (i < n && !text[i].isSpace())
            ++i;
        if (i > start)
            out.push_back(text.mid(start, i - start));
    }
    return out;
}

// The program's note as on its buttons, with the accidental as sheets write it.

namespace {

int repeatCount(QStringView t)
{
    const auto isTimes = [](QChar c) {
        return c == u'x' || c == u'X' || c == u'х' || c == u'Х' || c == u'×' || c == u'*';
    };
    // A one-token mark has two or three characters, with the times sign first or last: "x2" and
    // "2x" give 2, while "x" or "xa" give 0. The leading-digit test refuses signs that toInt would
    // accept, as in "x+3".
    if (t.size() < 2 || t.size() > 3)
        return 0;
    QStringView digits;
    if (isTimes(t.front()))
        digits = t.mid(1);
    else if (isTimes(t.back()))
        digits = t.left(t.size() - 1);
    else
        return 0;
    bool ok = false;
    const int n = digits.toInt(&ok);
    return ok && digits.front().isDigit() && n >= 1 && n <= MaxRepeat ? n : 0;
}

bool isTimesWord(QStringView t)
{
    return t == u"раза" || t == u"раз" || t == u"р." || t == u"р";
}

// A repeat mark in two words: "2 раза", "x 2", "2 x"; the times, 0 for none.
int spacedRepeat(QStringView first, QStringView second)
{
    const auto times = [](QStringView t) {
        bool ok = false;
        const int n = t.toInt(&ok);
        return ok && t.front().isDigit() && n >= 1 && n <= MaxRepeat ? n : 0;
    };
    const auto isX = [](QStringView t) {
        return t == u"x" || t == u"X" || t == u"х" || t == u"Х" || t == u"×";
    };
    // "2 раза" and "2 x" take the count from the first word, "x 2" from the second; unlike
    // repeatCount, "*" is no times sign here.
    if (isTimesWord(second) || isX(second))
        return times(first);
    if (isX(first))
        return times(second);
    return 0;
}

bool isSeparator(QStringView t)
{
    return t == u"-" || t == u"–" || t == u"—" || t == u"," || t == u"…" || t == u"...";
}

// Words that begin a labelled chord line without a colon.
bool isLabelWord(QStringView word)
{
    static constexpr const char16_t *labels[] = {
        u"вступление", u"вступ",     u"интро",     u"проигрыш",     u"припев",     u"куплет",
        u"кода",       u"концовка",  u"окончание", u"соло",         u"бридж",      u"intro",
        u"outro",      u"verse",     u"chorus",    u"bridge",       u"solo",       u"coda",
        u"interlude",  u"instrumental", u"ending", u"pre-chorus",   u"prechorus",  u"refrain",
        u"riff",
    };
    QStringView w = word;
    // Trailing dots and colons are dropped, so "Куплет:" and "Chorus." match. The word then needs
    // at least four characters and a letter first, and is compared case-insensitively.
    while (!w.isEmpty() && (w.back() == u'.' || w.back() == u':'))
        w.chop(1);
    if (w.size() < 4 || !w.front().isLetter())
        return false;
    return std::any_of(std::begin(labels), std::end(labels),
                       [w](const char16_t *label) { return w.compare(QStringView(label), Qt::CaseInsensitive) == 0; });
}

// A token could start a chord, a mark or a separator of a chord line.
bool mayBeChordy(QStringView t)
{
    // Assumes a non-empty token, as wordsOf gives. Latin A to H, digits, the Cyrillic look-alikes
    // of chord letters, N for N.C., and the first characters of bar lines, marks and separators
    // all count.
    const QChar c = t.front();
    const char16_t u = c.unicode();
    if ((u >= u'A' && u <= u'H') || c.isDigit())
        return true;
    switch (u) {
    case u'С': case u'А': case u'Е': case u'Н': case u'В':
    case u'|': case u'/': case u'%': case u'(': case u')': case u'[': case u':': case u'.': case u'~':
    case u'x': case u'X': case u'х': case u'Х': case u'×': case u'*': case u'N':
    case u'-': case u'–': case u'—': case u',': case u'…':
        return true;
    default:
        return isTimesWord(t);
    }
}


bool isBarToken(QStringView t)
{
    // The whole token must be bar characters: a run of '|', ':' and '.', then an ending's digits,
    // then dots, and it must hold a '|'. "||", "|:", ":|" and "|1." pass; "|Am" does not.
    if (t.isEmpty() || !t.contains(u'|'))
        return false;
    qsizetype i = 0;
    while (i < t.size() && (t[i] == u'|' || t[i] == u':' || t[i] == u'.'))
        ++i;
    while (i < t.size() && t[i].isDigit())
        ++i;
    while (i < t.size() && t[i] == u'.')
        ++i;
    return i == t.size();
}

Item barItem(QStringView t)
{
    Item b;
    b.kind = Item::Bar;
    b.text = t;
    // A leading colon ends a repeat; trailing digits and dots, with the dots removed, give the
    // ending number; a colon just before them starts a repeat. So "|:" starts, ":|" ends, ":|:"
    // does both, and "|2." is ending 2.
    b.repeatEnd = t.startsWith(u':');
    qsizetype end = t.size();
    while (end > 0 && (t[end - 1].isDigit() || t[end - 1] == u'.'))
        --end;
    if (end < t.size())
        b.volta = t.mid(end).toString().remove(u'.').toInt();
    b.repeatStart = end > 1 && t[end - 1] == u':';
    return b;
}


std::optional<QStringView> afterLabel(QStringView line, ChordReader &reader)
{
    const qsizetype colon = line.indexOf(u':');
    // A colon label needs the colon at the end or before a blank, '/' or '|', and a head of one to
    // four words with a letter, no '|' or '[', whose first word is not a chord. "Припев 2: Am F"
    // is labelled; "Am: F" is not.
    if (colon > 0 && (colon + 1 == line.size() || line[colon + 1].isSpace() || line[colon + 1] == u'/' ||
                      line[colon + 1] == u'|')) {
        const QStringView head = line.left(colon).trimmed();
        const std::vector<QStringView> words = wordsOf(head);
        const bool hasLetter = std::any_of(head.begin(), head.end(), [](QChar c) { return c.isLetter(); });
        if (!words.empty() && words.size() <= 4 && hasLetter && !head.contains(u'|') && !head.contains(u'[') &&
            reader.lookup(words.front()) == NotAChord)
            return line.mid(colon + 1);
    }
    const std::vector<QStringView> words = wordsOf(line);
    // Without a colon the line must start with a known label word; a short number after it,
    // "Куплет 2", belongs to the label unless it reads as a repeat such as "2x".
    if (!words.empty() && isLabelWord(words.front())) {
        qsizetype end = words.front().data() - line.data() + words.front().size();
        // "Куплет 2"
        if (words.size() > 1 && words[1].size() <= 2 && words[1].front().isDigit() && repeatCount(words[1]) == 0)
            end = words[1].data() - line.data() + words[1].size();
        return line.mid(end);
    }
    return std::nullopt;
}

// A string of a tab: dashes for the frets not played.
bool isTabLine(QStringView line)
{
    // Three dashes, or a dash against a bar line, mark a tab string; such a line yields no items.
    return line.contains(u"---") || line.contains(u"-|") || line.contains(u"|-");
}

// "Key: G", "Tuning: E A D G B E", "Тональность: Am": a detail of the song,
// not chords to play.
bool startsWithSongDetail(QStringView line)
{
    static const QSet<QString> details = {
        QStringLiteral("key"),      QStringLiteral("tuning"),       QStringLiteral("capo"),
        QStringLiteral("tempo"),    QStringLiteral("bpm"),          QStringLiteral("time"),
        QStringLiteral("тональность"), QStringLiteral("строй"),     QStringLiteral("каподастр"),
        QStringLiteral("капо"),     QStringLiteral("темп"),         QStringLiteral("размер"),
    };
    const qsizetype colon = line.indexOf(u':');
    if (colon <= 0)
        return false;
    const std::vector<QStringView> words = wordsOf(line.left(colon));
    // Only a single word before the colon counts, compared in lower case: "Key: G" is a detail,
    // "My key: G" is not.
    return words.size() == 1 && details.contains(words.front().toString().toLower());
}

// A chord with slashes around it as delimiters ("/C", "Am/"), a chord in
// square brackets in plain text, a comma after it: the chord.
QStringView chordCore(QStringView t, bool brackets)
{
    // Each strip leaves at least one character. Square brackets are removed only when brackets is
    // set, and slashes only at the ends, so "/C" gives C and "Am/G" stays whole.
    if (brackets && t.size() > 2 && t.front() == u'[' && t.back() == u']')
        t = t.mid(1, t.size() - 2);
    while (t.size() > 1 && (t.back() == u',' || t.back() == u';'))
        t.chop(1);
    while (t.size() > 1 && t.front() == u'/')
        t = t.mid(1);
    while (t.size() > 1 && t.back() == u'/')
        t.chop(1);
    return t;
}

void addWordItem(ChordLine &cl, QStringView token, bool brackets, ChordReader &reader)
{
    Item it;
    it.text = token;
    bool onlySlashes = !token.isEmpty();
    for (QChar c : token)
        onlySlashes = onlySlashes && c == u'/';
    // The order of tests matters. Slashes alone hold for as many beats as there are slashes, "%"
    // and "%%" repeat one or two bars, and separators leave no item and no count. Only then is the
    // token tried as a repeat mark and, by its core, as a chord.
    if (onlySlashes) {
        it.kind = Item::Hold;
        it.count = static_cast<int>(token.size());
        ++cl.marks;
    } else if (token == u"%" || token == u"%%") {
        it.kind = Item::Percent;
        it.count = static_cast<int>(token.size());
        ++cl.marks;
    } else if (isSeparator(token)) {
        return;
    } else if (const int times = repeatCount(token)) {
        it.kind = Item::Repeat;
        it.count = times;
        ++cl.marks;
    } else {
        const QStringView core = chordCore(token, brackets);
        it.read = reader.lookup(core);
        // A word that is no chord is kept as a Word item and counted, so the caller can refuse the
        // line; a chord item keeps only its core text.
        if (it.read == NotAChord) {
            it.kind = Item::Word;
            ++cl.words;
        } else {
            it.kind = Item::Chord;
            it.text = core;
            ++cl.chords;
        }
    }
    cl.items.push_back(it);
}

// A token split at its bar lines ("|Am|F|").
void addToken(ChordLine &cl, QStringView token, bool brackets, ChordReader &reader)
{
    // "|Am|F|" gives bar, Am, bar, F, bar. Colons before a '|' are taken back only to the end of
    // the last piece, so "Am:|" gives Am then ":|". Digits after bar lines belong to them only
    // when followed by the end, '.' or '|', so "|1.Am" gives "|1." then Am, while "|12Am" leaves
    // "12Am" as a piece.
    qsizetype i = 0;
    qsizetype pieceStart = 0;
    const qsizetype n = token.size();
    while (i < n) {
        if (token[i] != u'|') {
            ++i;
            continue;
        }
        // The bar line with the colons around it and an ending's number.
        qsizetype start = i;
        while (start > pieceStart && token[start - 1] == u':')
            --start;
        qsizetype end = i;
        while (end < n && (token[end] == u'|' || token[end] == u':'))
            ++end;
        qsizetype digits = end;
        while (digits < n && token[digits].isDigit())
            ++digits;
        if (digits > end && (digits == n || token[digits] == u'.' || token[digits] == u'|'))
            end = digits;
        while (end < n && token[end] == u'.' && digits > i + 1 && end == digits)
            ++end;
        if (start > pieceStart)
            addWordItem(cl, token.mid(pieceStart, start - pieceStart), brackets, reader);
        cl.items.push_back(barItem(token.mid(start, end - start)));
        ++cl.marks;
        i = end;
        pieceStart = end;
    }
    if (pieceStart < n)
        addWordItem(cl, token.mid(pieceStart), brackets, reader);
}

int parenBalance(QStringView t)
{
    // Opening minus closing parentheses: positive while a group is still open.
    int depth = 0;
    for (QChar c : t) {
        if (c == u'(')
            ++depth;
        else if (c == u')')
            --depth;
    }
    return depth;
}


} // namespace

Resolved resolve(const ChordRead &r, NoteNaming naming, int transpose)
{
    // Only a plain B reads otherwise in German: the rest need no copy.
    const bool moved = naming == NoteNaming::German && (r.symbol.rootPlainB || r.symbol.bassPlainB);
    const ChordSymbol german = moved ? inNaming(r.symbol, naming) : ChordSymbol();
    const ChordSymbol &s = moved ? german : r.symbol;
    Resolved out;
    out.letter = s.letter;
    out.accidental = s.accidental;
    // The bass is judged before any transposition, which moves only the root.
    out.bassDropped = s.bass.has_value() && *s.bass != s.root;
    if (transpose != 0) {
        // A flat spelling is asked for when the chord was flat, its letter is B, or a natural note
        // moves down, as E moved by -1 does.
        const bool flat = out.accidental < 0 || out.letter == 'B' || (out.accidental == 0 && transpose < 0);
        programNote(guitar::pitchClassOf(s.root + transpose), flat, out.letter, out.accidental);
    }
    return out;
}

// ================================================================== grid lines

std::vector<Item> gridItems(QStringView text, int line, ChordReader &reader)
{
    const std::vector<QStringView> tokens = wordsOf(text);
    // These are the first and last bar lines of the line; with none, every token is a cell.
    std::ptrdiff_t first = -1;
    std::ptrdiff_t last = -1;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (isBarToken(tokens[i])) {
            if (first < 0)
                first = static_cast<std::ptrdiff_t>(i);
            last = static_cast<std::ptrdiff_t>(i);
        }
    }
    std::vector<Item> items;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const QStringView cell = tokens[i];
        const auto at = static_cast<std::ptrdiff_t>(i);
        // A label before the first bar line, a comment after the last; a
        // repeat mark after the last counts.
        if (first >= 0 && (at < first || at > last)) {
            if (at > last && repeatCount(cell) > 0) {
                Item r;
                r.kind = Item::Repeat;
                r.count = repeatCount(cell);
                items.push_back(r);
            }
            continue;
        }
        Item it;
        it.text = cell;
        if (isBarToken(cell)) {
            items.push_back(barItem(cell));
        } else if (cell == u"." || cell == u"/") {
            it.kind = Item::Hold;
            items.push_back(it);
        } else if (cell == u"%" || cell == u"%%") {
            it.kind = Item::Percent;
            it.count = static_cast<int>(cell.size());
            items.push_back(it);
        } else if (cell.contains(u'~')) {
            // Chords that share one beat.
            const QList<QStringView> parts = cell.split(u'~');
            // "C~G" gives two chord items, each with count 2, the number of chords sharing the
            // beat. An empty part, as in "C~", is refused before any item is added.
            for (const QStringView part : parts) {
                if (part.isEmpty())
                    throw SheetImportError(
                        QStringLiteral("Строка %1: в клетке «%2» аккорды делят долю, а одного аккорда нет")
                            .arg(line)
                            .arg(cell.toString()),
                        line);
            }
            for (const QStringView part : parts) {
                Item c;
                c.kind = Item::Chord;
                c.text = part;
                c.read = reader.lookup(part);
                c.count = static_cast<int>(parts.size());
                if (c.read == NotAChord)
                    throw Builder::notAChord(part, line);
                items.push_back(c);
            }
        } else {
            // Any other cell must be a chord: a grid has no stray words, so a word stops the
            // import with its line.
            it.kind = Item::Chord;
            it.read = reader.lookup(cell);
            if (it.read == NotAChord)
                throw Builder::notAChord(cell, line);
            items.push_back(it);
        }
    }
    return items;
}


bool mayBeChordLine(QStringView line)
{
    int total = 0;
    int chordy = 0;
    const std::vector<QStringView> words = wordsOf(line);
    if (words.empty())
        return false;
    // A colon or a label word sends the line on to readChordLine, which decides. Otherwise more
    // than half the words must look like chords or marks: "Am G F и" passes with 3 of 4, "Am G и
    // и" fails with 2 of 4.
    if (line.contains(u':') || isLabelWord(words.front()))
        return true;
    for (const QStringView w : words) {
        ++total;
        if (mayBeChordy(w))
            ++chordy;
    }
    return 2 * chordy > total;
}

// The label a line starts with, "Вступление:", "Куплет 2:", "Chorus"; the
// rest of the line after it. Unset when there is none.

ChordLine readChordLine(QStringView line, ChordReader &reader, bool brackets)
{
    ChordLine cl;
    // A line of a tab ("B|---1---|") or about the song ("Tuning: E A D G B E")
    // holds no chords to play.
    if (isTabLine(line) || startsWithSongDetail(line))
        return cl;
    QStringView rest = line;
    if (const auto after = afterLabel(line, reader)) {
        cl.labelled = true;
        rest = *after;
        // The label is the text before the rest, trimmed, with its trailing colons and dots
        // dropped: "Припев 2: Am" gives "Припев 2".
        cl.label = line.left(after->data() - line.data()).trimmed();
        while (!cl.label.isEmpty() && (cl.label.back() == u':' || cl.label.back() == u'.'))
            cl.label.chop(1);
    }
    const std::vector<QStringView> tokens = wordsOf(rest);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        QStringView t = tokens[i];
        // A part in parentheses that goes on past a blank: "C(add 9)", "(2 раза)".
        if (parenBalance(t) > 0) {
            // An open parenthesis joins the following tokens until it closes, so "C(add 9)" is one
            // token; if it never closes, the token stays alone.
            std::size_t j = i;
            int depth = parenBalance(t);
            while (depth > 0 && j + 1 < tokens.size())
                depth += parenBalance(tokens[++j]);
            if (depth == 0) {
                t = rest.mid(t.data() - rest.data(), tokens[j].data() + tokens[j].size() - t.data());
                i = j;
            }
        }
        if (t.front() == u'(' && t.size() > 2) {
            // An optional chord "(H7)", chords "(Am G)", or a repeat "(x2)", "(2 раза)".
            QStringView inner = t.mid(1);
            while (!inner.isEmpty() && (inner.back() == u',' || inner.back() == u';'))
                inner.chop(1);
            // After the opening parenthesis, the inner text must end in the ')' that closes it, a
            // balance of -1. "(x2)" and "(2 раза)" become repeats, "(H7)" or "(Am G)" become
            // chords played as written, and anything else becomes one Word.
            if (inner.endsWith(u')') && parenBalance(inner) == -1) {
                inner.chop(1);
                const std::vector<QStringView> parts = wordsOf(inner);
                Item r;
                r.kind = Item::Repeat;
                r.text = t;
                if (parts.size() == 1 && repeatCount(parts[0]) > 0) {
                    r.count = repeatCount(parts[0]);
                } else if (parts.size() == 2) {
                    r.count = spacedRepeat(parts[0], parts[1]);
                } else {
                    r.count = 0;
                }
                if (r.count > 0) {
                    cl.items.push_back(r);
                    ++cl.marks;
                    continue;
                }
                const bool allChords = !parts.empty() && std::all_of(parts.begin(), parts.end(), [&](QStringView p) {
                    return reader.lookup(p) != NotAChord;
                });
                if (allChords) {
                    for (const QStringView p : parts)
                        addWordItem(cl, p, brackets, reader);
                    continue;
                }
                Item w;
                w.kind = Item::Word;
                w.text = t;
                cl.items.push_back(w);
                ++cl.words;
                continue;
            }
        }
        // "2 раза", "x 2"
        if (const int times = i + 1 < tokens.size() ? spacedRepeat(t, tokens[i + 1]) : 0) {
            // A spaced mark takes two tokens, and its text spans both.
            Item r;
            r.kind = Item::Repeat;
            r.count = times;
            r.text = rest.mid(t.data() - rest.data(), tokens[i + 1].data() + tokens[i + 1].size() - t.data());
            cl.items.push_back(r);
            ++cl.marks;
            ++i;
            continue;
        }
        addToken(cl, t, brackets, reader);
    }
    return cl;
}


} // namespace sheet

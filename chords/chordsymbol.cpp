#include "chordsymbol.h"

#include "chordtypes.h"
#include "guitar.h"

#include <array>
#include <bit>
#include <cstdint>
#include <string_view>
#include <tuple>

namespace {

using Quality = ChordShape::Quality;
using Seventh = ChordShape::Seventh;

// A position in the text being read.
class Cursor {
public:
    explicit Cursor(QStringView text) : m_text(text) {}

    [[nodiscard]] bool atEnd() const { return m_pos >= m_text.size(); }
    [[nodiscard]] QChar peek(qsizetype ahead = 0) const
    {
        return m_pos + ahead < m_text.size() ? m_text[m_pos + ahead] : QChar();
    }
    [[nodiscard]] qsizetype pos() const { return m_pos; }
    void setPos(qsizetype pos) { m_pos = pos; }
    [[nodiscard]] QStringView rest() const { return m_text.mid(m_pos); }

    bool eat(QStringView token)
    {
        if (!m_text.mid(m_pos).startsWith(token))
            return false;
        m_pos += token.size();
        return true;
    }
    bool eat(char16_t c) { return eat(QStringView(&c, 1)); }
    // The first of the words that is there.
    bool eatAny(std::initializer_list<const char16_t *> words)
    {
        for (const char16_t *w : words) {
            if (eat(QStringView(w)))
                return true;
        }
        return false;
    }

    // A number among 2, 4, 5, 6, 7, 9, 11, 13 (the longest that fits); 0 for none.
    int number()
    {
        for (const char16_t *n : {u"11", u"13", u"2", u"4", u"5", u"6", u"7", u"9"}) {
            const QStringView t(n);
            if (m_text.mid(m_pos).startsWith(t)) {
                m_pos += t.size();
                return t.toInt();
            }
        }
        return 0;
    }

private:
    QStringView m_text;
    qsizetype m_pos = 0;
};

bool isSharp(QChar c)
{
    return c == u'#' || c == u'♯';
}

bool isFlat(QChar c)
{
    return c == u'b' || c == u'♭';
}

// A note as written: the letter, its steps, and how it was spelled.
struct WrittenNote {
    char letter = 'C'; // A..H as written
    int steps = 0;     // −2..+2
    bool german = false; // "H", or a German name
};

// A German name after its letter: "is", "isis", "es", "eses", and "s", "ses"
// after A and E; the steps, or 0 when there is none. "Asus" is A sus.
int germanSteps(char letter, Cursor &c)
{
    if (letter == 'B')
        return 0; // the German B is already lowered
    if (c.eat(u"isis"))
        return 2;
    if (c.eat(u"is"))
        return 1;
    if (letter == 'A' || letter == 'E') {
        if (c.rest().startsWith(u"sus", Qt::CaseInsensitive))
            return 0;
        if (c.eat(u"ses"))
            return -2;
        if (c.eat(u's'))
            return -1;
        return 0;
    }
    if (c.eat(u"eses"))
        return -2;
    if (c.eat(u"es"))
        return -1;
    return 0;
}

// A note: letter and up to two sharps or flats, or a German name. At most
// maxFlats flats are taken. False when the text is no note.
bool readWrittenNote(Cursor &c, WrittenNote &note, int maxFlats = 2)
{
    const QChar first = c.peek();
    if (first < u'A' || first > u'H')
        return false;
    note = WrittenNote{};
    note.letter = static_cast<char>(first.unicode());
    c.eat(first.unicode());
    note.german = note.letter == 'H';
    if (const int g = germanSteps(note.letter, c)) {
        note.steps = g;
        note.german = true;
        return true;
    }
    while (note.steps > -2 && note.steps < 2 && (isSharp(c.peek()) || isFlat(c.peek()))) {
        // Never both directions in one note.
        if ((note.steps > 0 && isFlat(c.peek())) || (note.steps < 0 && isSharp(c.peek())))
            break;
        if (isFlat(c.peek()) && -note.steps >= maxFlats)
            break;
        note.steps += isSharp(c.peek()) ? 1 : -1;
        c.eat(c.peek().unicode());
    }
    return true;
}

// The program's letter and step for a written note in a naming.
void programSpelling(const WrittenNote &note, NoteNaming naming, char &letter, int &step)
{
    letter = note.letter;
    step = note.steps;
    if (note.letter == 'B' && naming == NoteNaming::German) {
        // B is B flat: "Bb" says it once more; raised, it is the program's H.
        if (step < 0)
            ++step;
        if (step > 0) {
            letter = 'H';
            --step;
        }
        return;
    }
    // English B and German H are the program's H; lowered, its B.
    if (letter == 'B')
        letter = 'H';
    if (letter == 'H' && step < 0) {
        letter = 'B';
        ++step;
    }
}

int pitchOf(char letter, int step)
{
    return guitar::pitchClassOf(*guitar::semitonesOf(letter) + step);
}

int alterationTone(bool sharp, int degree)
{
    switch (degree) {
    case 5: return sharp ? 8 : 6;
    case 6: return sharp ? -1 : 8;
    case 9: return sharp ? 3 : 1;
    case 11: return sharp ? 6 : -1;
    case 13: return sharp ? -1 : 8;
    default: return -1;
    }
}

// One bit for each written alteration, a sign and a degree up to 13.
std::uint32_t alterationKind(bool sharp, int degree)
{
    return 1u << (degree * 2 + (sharp ? 1 : 0));
}

int addedTone(int degree)
{
    switch (degree) {
    case 2:
    case 9: return 2;
    case 4:
    case 11: return 5;
    case 6:
    case 13: return 9;
    default: return -1;
    }
}

QString partError(QStringView rest)
{
    return QStringLiteral("непонятная часть «%1»").arg(rest.toString());
}

QString twiceError(QStringView rest)
{
    return QStringLiteral("«%1» сказано дважды").arg(rest.toString());
}

// ------------------------------------------------------------------ the suffix vocabulary

// The words of a suffix besides numbers, alterations and parentheses.
enum class SuffixWord : std::uint8_t {
    Major,          // the next 7, 9, 11 or 13 has a major seventh; alone, the plain triad
    MajorSeventh,   // a major seventh, also alone
    Minor,
    Diminished,     // with a 7 right after it, the diminished seventh
    HalfDiminished, // the half-diminished seventh
    Augmented,
    Suspended,      // followed by 2 or 4; alone, sus4; "sus7", "sus9", "sus13" stack on a sus4
    Added,          // followed by 2, 4, 6, 9, 11 or 13; 3 after a sus
    Omitted,        // followed by 3 or 5; in parentheses a list of them, "(omit3,5)"
};

// Where a spelling stands for its word.
enum class SpellingRule : std::uint8_t {
    Anywhere,
    BeforeDigitOrEnd, // "ma" of "ma7" and of a plain "Cma"; "mAdd9" is m add9
    AtStart,          // "-" right after the root; later it is a flat ("C7-5")
    NotBeforeDegree,  // "+" unless 4, 5, 9 or 11 follows: "+4" suspends, "+5" and "+9" alter a degree
};

struct SuffixSpellings {
    SuffixWord word;
    std::array<std::u16string_view, 3> spellings; // the unused ones empty
    SpellingRule rule = SpellingRule::Anywhere;
    bool mayEndInDot = false; // "dim.", "maj."
    bool anyCase = false;     // "MAJ", "Maj", "mAj": words of two letters and more
};

// The suffix words as chord sheets spell them: one row per word and rule.
// Rows are tried from the top and the first spelling the text starts with is
// taken, so a spelling stands above the shorter ones it begins with: "major"
// above "maj" above "ma" and "m", "min" above "mi", "omit" above "o". Words of
// two letters and more are read in any case ("MA7", "Sus4", "DIMINISHED");
// the single letters are not: "M" is major, "m" minor, "h" half-diminished
// while "H" is a root.
constexpr SuffixSpellings SuffixVocabulary[] = {
    {SuffixWord::Major, {u"major"}, SpellingRule::Anywhere, false, true},
    {SuffixWord::Major, {u"maj"}, SpellingRule::Anywhere, true, true},
    {SuffixWord::Major, {u"ma"}, SpellingRule::BeforeDigitOrEnd, true, true},
    {SuffixWord::MajorSeventh, {u"Δ", u"△", u"^"}},
    {SuffixWord::Minor, {u"minor"}, SpellingRule::Anywhere, false, true},
    {SuffixWord::Minor, {u"min"}, SpellingRule::Anywhere, true, true},
    {SuffixWord::Minor, {u"mi"}, SpellingRule::Anywhere, false, true},
    {SuffixWord::Minor, {u"m"}},
    {SuffixWord::Minor, {u"-"}, SpellingRule::AtStart},
    {SuffixWord::Major, {u"M"}},
    {SuffixWord::Omitted, {u"omit", u"no"}, SpellingRule::Anywhere, false, true},
    {SuffixWord::Diminished, {u"diminished"}, SpellingRule::Anywhere, false, true},
    {SuffixWord::Diminished, {u"dim"}, SpellingRule::Anywhere, true, true},
    {SuffixWord::Diminished, {u"o", u"°", u"º"}},
    {SuffixWord::HalfDiminished, {u"ø", u"Ø", u"h"}},
    {SuffixWord::Augmented, {u"augmented"}, SpellingRule::Anywhere, false, true},
    {SuffixWord::Augmented, {u"aug"}, SpellingRule::Anywhere, true, true},
    {SuffixWord::Augmented, {u"+"}, SpellingRule::NotBeforeDegree},
    {SuffixWord::Suspended, {u"sus"}, SpellingRule::Anywhere, false, true},
    {SuffixWord::Added, {u"add"}, SpellingRule::Anywhere, false, true},
};

bool isDegreeStart(QChar c)
{
    return c == u'5' || c == u'9' || c == u'1';
}

// The word the cursor stands on, read past (with its dot, where it may have
// one); unset, and nothing read, when there is none. start is where the
// suffix begins.
std::optional<SuffixWord> readWord(Cursor &c, qsizetype start)
{
    const QStringView rest = c.rest();
    for (const SuffixSpellings &row : SuffixVocabulary) {
        for (const std::u16string_view spelling : row.spellings) {
            if (spelling.empty())
                break;
            const QStringView text(spelling.data(), static_cast<qsizetype>(spelling.size()));
            if (!rest.startsWith(text, row.anyCase ? Qt::CaseInsensitive : Qt::CaseSensitive))
                continue;
            const QChar next = c.peek(text.size());
            const bool stands = row.rule == SpellingRule::Anywhere ||
                                (row.rule == SpellingRule::BeforeDigitOrEnd && (next.isDigit() || next.isNull())) ||
                                (row.rule == SpellingRule::AtStart && c.pos() == start) ||
                                (row.rule == SpellingRule::NotBeforeDegree && !isDegreeStart(next) && next != u'4');
            if (!stands)
                continue;
            c.setPos(c.pos() + text.size());
            if (row.mayEndInDot)
                c.eat(u'.');
            return row.word;
        }
    }
    return std::nullopt;
}

// Everything after the root and before a slash bass: words, numbers,
// alterations, parentheses. Each step reads one part and returns why the
// text names no chord, if it does not.
class SuffixReader {
public:
    SuffixReader(Cursor &c, ChordShape &s) : m_c(c), m_s(s), m_start(c.pos()), m_startText(c.rest().data()) {}

    std::optional<QString> read()
    {
        while (!m_c.atEnd()) {
            const QStringView here = m_c.rest();
            if (m_c.eat(u'(')) {
                m_groupItems.push_back(0);
                m_afterComma = false;
                continue;
            }
            if (m_c.eat(u')')) {
                if (m_groupItems.empty())
                    return QStringLiteral("лишняя закрывающая скобка");
                if (m_groupItems.back() == 0 || m_afterComma)
                    return QStringLiteral("пустая часть в скобках");
                m_groupItems.pop_back();
                m_afterComma = false;
                m_omitting = false;
                continue;
            }
            if (m_c.eat(u',')) {
                if (m_groupItems.empty() || m_groupItems.back() == 0 || m_afterComma)
                    return partError(here);
                m_afterComma = true;
                continue;
            }
            if (m_c.eat(u' '))
                continue;
            // Every step below reads one part.
            const bool listed = m_afterComma && m_omitting; // "(omit3,5)": the 5 is omitted too
            m_afterSeven = m_sevenRead;
            m_sevenRead = false;
            m_afterComma = false;
            if (!m_groupItems.empty())
                ++m_groupItems.back();
            std::optional<QString> error;
            if (listed && (m_c.peek() == u'3' || m_c.peek() == u'5')) {
                error = omit(here);
            } else {
                m_omitting = false;
                if (const std::optional<SuffixWord> word = readWord(m_c, m_start))
                    error = applyWord(*word, here);
                else
                    error = readDegree(here);
            }
            if (error)
                return error;
        }
        if (!m_groupItems.empty())
            return QStringLiteral("скобка не закрыта");
        // Two degrees written on one pitch class: the sharp ninth of a minor
        // chord is its third, a flat fifth and a sharp eleventh are one tone.
        ChordShape bare = m_s;
        bare.added = 0;
        bare.altered = 0;
        if (m_alterationsMerged || (m_s.added & m_s.altered) != 0 ||
            ((m_s.added | m_s.altered) & bare.required()) != 0)
            m_s.tonesMerged = true;
        if (m_majorSeventh)
            m_s.seventh = Seventh::Major;
        if (m_s.quality == Quality::HalfDiminished)
            m_s.seventh = Seventh::Minor;
        if (m_s.quality == Quality::Power &&
            (m_s.added || m_s.altered || m_s.extension || m_s.seventh != Seventh::None || m_s.sixth))
            return QStringLiteral("к квинтаккорду ничего не добавляют");
        return std::nullopt;
    }

private:
    bool setQuality(Quality q)
    {
        // "Cmajmin": a plain major and another quality.
        if (m_qualityGiven || m_plainMajor)
            return false;
        m_s.quality = q;
        m_qualityGiven = true;
        return true;
    }

    // A seventh, ninth, eleventh or thirteenth stacked on the chord.
    bool stackTo(int degree)
    {
        if (degree == 7) {
            if (m_explicitSeventh)
                return false;
            m_explicitSeventh = true;
        } else if (m_s.extension == degree) {
            return false;
        }
        if (m_majorSeventh)
            m_s.seventh = Seventh::Major;
        else if (m_s.seventh == Seventh::None)
            m_s.seventh = m_s.quality == Quality::Diminished && degree == 7 ? Seventh::Diminished : Seventh::Minor;
        if (degree > 7)
            m_s.extension = std::max(m_s.extension, degree);
        m_majorSeventh = false;
        return true;
    }

    [[nodiscard]] bool followedByNumber() const
    {
        const QChar n = m_c.peek();
        return n == u'7' || n == u'9' || n == u'1' || n == u'6';
    }

    // An added tone, once.
    std::optional<QString> addTone(int tone, QStringView here)
    {
        if ((m_s.added & toneBit(tone)) != 0)
            return twiceError(here);
        m_s.added |= toneBit(tone);
        return std::nullopt;
    }

    // The fourth in place of the third: "C4", "C(+4)".
    std::optional<QString> suspendFourth(QStringView here)
    {
        if ((m_qualityGiven && m_s.quality != Quality::Major) || m_s.noThird)
            return partError(here);
        m_s.quality = Quality::Sus4;
        m_qualityGiven = true;
        return std::nullopt;
    }

    // The 3 or 5 after "omit" or "no", or after a comma in their list.
    std::optional<QString> omit(QStringView here)
    {
        if (m_c.eat(u'3')) {
            if (m_s.noThird || m_s.quality == Quality::Power || m_s.quality == Quality::Sus2 ||
                m_s.quality == Quality::Sus4)
                return partError(here);
            m_s.noThird = true;
        } else if (m_c.eat(u'5')) {
            if (m_s.noFifth || m_s.quality == Quality::Power)
                return partError(here);
            m_s.noFifth = true;
        } else {
            return partError(here);
        }
        return std::nullopt;
    }

    std::optional<QString> applyWord(SuffixWord word, QStringView here)
    {
        switch (word) {
        case SuffixWord::Major:
            // "Cmaj", "CM": the plain major triad; "Cmaj6": the sixth. Said
            // once: "CmajM7", "CMM7" name no chord; nor after a ø, whose
            // seventh is minor.
            if (m_majorWord)
                return twiceError(here);
            if (m_s.quality == Quality::HalfDiminished)
                return partError(here);
            m_majorWord = true;
            m_majorSeventh = followedByNumber() && m_c.peek() != u'6';
            if (m_majorSeventh)
                return std::nullopt;
            if (!m_c.peek().isDigit() && m_afterSeven && m_s.seventh == Seventh::Minor && m_s.extension == 0) {
                // "C7M", "Am7M": the seventh written before its M is a major
                // one. No quality may follow: "C7Mm" names no chord.
                m_s.seventh = Seventh::Major;
                m_plainMajor = true;
                return std::nullopt;
            }
            // The plain major triad is said first: "C9M", "CminMA" name no chord.
            if (here.data() != m_startText)
                return partError(here);
            m_plainMajor = true;
            return std::nullopt;
        case SuffixWord::MajorSeventh:
            if (m_majorWord)
                return twiceError(here);
            if (m_s.quality == Quality::HalfDiminished)
                return partError(here);
            m_majorWord = true;
            m_majorSeventh = true;
            if (!followedByNumber() || m_c.peek() == u'6') {
                if (m_explicitSeventh)
                    return twiceError(here);
                m_s.seventh = Seventh::Major;
                m_explicitSeventh = true;
                m_majorSeventh = false;
            }
            return std::nullopt;
        case SuffixWord::Minor:
            if (!setQuality(Quality::Minor))
                return m_s.quality == Quality::Minor ? twiceError(here) : partError(here);
            return std::nullopt;
        case SuffixWord::Omitted:
            m_c.eat(u' ');
            if (std::optional<QString> error = omit(here))
                return error;
            m_omitting = !m_groupItems.empty();
            return std::nullopt;
        case SuffixWord::Diminished:
            if (!setQuality(Quality::Diminished))
                return partError(here);
            if (m_c.eat(u'7')) {
                if (m_explicitSeventh)
                    return twiceError(here);
                m_explicitSeventh = true;
                m_s.seventh = Seventh::Diminished;
            } else if (m_s.seventh == Seventh::Minor && m_explicitSeventh) {
                m_s.seventh = Seventh::Diminished; // "C7°"
            }
            return std::nullopt;
        case SuffixWord::HalfDiminished:
            // Its seventh is a minor one: "CΔø" names no chord.
            if (m_majorWord || !setQuality(Quality::HalfDiminished))
                return partError(here);
            if (m_c.eat(u'7')) {
                if (m_explicitSeventh)
                    return twiceError(here);
                m_explicitSeventh = true;
            }
            m_s.seventh = Seventh::Minor;
            return std::nullopt;
        case SuffixWord::Augmented:
            if ((m_alterations & alterationKind(true, 5)) != 0)
                return twiceError(here);
            if (!setQuality(Quality::Augmented))
                return partError(here);
            return std::nullopt;
        case SuffixWord::Suspended: {
            const int n = m_c.number();
            if (m_s.noThird)
                return partError(here);
            if (n == 7 || n == 9 || n == 13) {
                // "sus7", "sus9", "sus13": stacked on a sus4.
                if (m_suspended != 0 || (m_qualityGiven && m_s.quality != Quality::Major))
                    return partError(here);
                m_s.quality = Quality::Sus4;
                m_qualityGiven = true;
                m_suspended = 4;
                if (!stackTo(n))
                    return twiceError(here);
                return std::nullopt;
            }
            if (n != 0 && n != 2 && n != 4)
                return partError(here);
            if (m_suspended != 0) {
                // "sus2sus4", "sus4sus2": both suspended tones, a sus4 with
                // the second added. Anything else is a sus said twice.
                if (m_suspended + n != 6 || n == 0)
                    return twiceError(here);
                m_suspended = 6;
                m_s.quality = Quality::Sus4;
                return addTone(2, here);
            }
            if (m_qualityGiven && m_s.quality != Quality::Major)
                return partError(here);
            m_s.quality = n == 2 ? Quality::Sus2 : Quality::Sus4;
            m_qualityGiven = true;
            m_suspended = n == 0 ? -1 : n;
            return std::nullopt;
        }
        case SuffixWord::Added: {
            m_c.eat(u' ');
            if (m_c.eat(u'3')) {
                // The third added to a sus chord: "Csus4(add3)".
                if (m_s.quality != Quality::Sus2 && m_s.quality != Quality::Sus4)
                    return partError(here);
                return addTone(4, here);
            }
            const int tone = addedTone(m_c.number());
            if (tone < 0)
                return partError(here);
            return addTone(tone, here);
        }
        }
        return partError(here);
    }

    // A part that is no word: "+9", an alteration, 6/9, or a number.
    std::optional<QString> readDegree(QStringView here)
    {
        // "+4": the fourth in place of the third, as in "C4".
        if (m_c.peek() == u'+' && m_c.peek(1) == u'4' && !m_c.peek(2).isDigit()) {
            m_c.eat(u'+');
            m_c.eat(u'4');
            return suspendFourth(here);
        }
        // "+9" before any seventh: the augmented ninth chord.
        if (m_c.peek() == u'+' && m_c.peek(1) == u'9' && m_groupItems.empty() && m_s.seventh == Seventh::None &&
            !m_majorSeventh) {
            m_c.eat(u'+');
            m_c.eat(u'9');
            if (m_s.quality == Quality::Augmented || m_s.fifthAltered || !stackTo(9))
                return partError(here);
            m_s.altered |= toneBit(8);
            m_s.fifthAltered = true;
            m_alterations |= alterationKind(true, 5);
            return std::nullopt;
        }
        // Alterations: b5 #5 b9 #9 #11 b13 and the added b6, also -5 +5 and
        // so on. Each once; two on one tone ("b5#11") are read and marked.
        const QChar sign = m_c.peek();
        const bool flatSixth = isFlat(sign) && m_c.peek(1) == u'6' && !m_c.peek(2).isDigit();
        if ((isDegreeStart(m_c.peek(1)) && (isSharp(sign) || isFlat(sign) || sign == u'+' || sign == u'-')) ||
            flatSixth) {
            m_c.eat(sign.unicode());
            const bool sharp = isSharp(sign) || sign == u'+';
            int degree = 6;
            if (flatSixth)
                m_c.eat(u'6');
            else
                degree = m_c.number();
            const int tone = alterationTone(sharp, degree);
            if (tone < 0)
                return partError(here);
            const std::uint32_t kind = alterationKind(sharp, degree);
            if ((m_alterations & kind) != 0 || (kind == alterationKind(true, 5) && m_s.quality == Quality::Augmented))
                return twiceError(here);
            m_alterations |= kind;
            if ((m_s.altered & toneBit(tone)) != 0)
                m_alterationsMerged = true;
            m_s.altered |= toneBit(tone);
            if (degree == 5)
                m_s.fifthAltered = true;
            if (degree == 9)
                m_s.ninthAltered = true;
            return std::nullopt;
        }
        if (m_c.eat(u"6/9") || m_c.eat(u"69") || m_c.eat(u"9/6")) {
            if (m_s.sixth)
                return twiceError(here);
            m_s.sixth = true;
            return addTone(2, here);
        }
        const int n = m_c.number();
        switch (n) {
        case 5:
            // A power chord: the root and the fifth alone.
            if (m_qualityGiven || m_s.seventh != Seventh::None || m_s.sixth || !m_groupItems.empty() ||
                m_s.noThird || m_s.noFifth)
                return partError(here);
            m_s.quality = Quality::Power;
            m_qualityGiven = true;
            return std::nullopt;
        case 6:
            if (m_s.sixth)
                return twiceError(here);
            m_s.sixth = true;
            return std::nullopt;
        case 7:
            if (!stackTo(7))
                return twiceError(here);
            m_sevenRead = true;
            return std::nullopt;
        case 2:
            // "C2" as most chord programs read it: the added ninth.
            return addTone(2, here);
        case 4:
            if (!m_groupItems.empty())
                return addTone(5, here);
            // "C4": the suspended fourth.
            return suspendFourth(here);
        case 9:
        case 11:
        case 13:
            if (!m_groupItems.empty() && !m_majorSeventh) {
                // A bare tension in parentheses: "C(9)", "C7(13)".
                return addTone(addedTone(n), here);
            }
            if (!stackTo(n))
                return twiceError(here);
            return std::nullopt;
        default:
            return partError(here);
        }
    }

    Cursor &m_c;
    ChordShape &m_s;
    const qsizetype m_start;
    const QChar *const m_startText; // where the suffix begins in the text
    bool m_majorSeventh = false;    // "maj", "M", "Δ" seen: the next 7, 9, 11 or 13 has a major seventh
    bool m_explicitSeventh = false; // a seventh written out ("7", "maj7", "dim7", "ø7")
    bool m_qualityGiven = false;
    bool m_majorWord = false;       // "maj", "M", "Δ" or the like seen, which is said once
    bool m_plainMajor = false;      // such a word that stands for the plain major triad
    int m_suspended = 0;            // the sus read: 2, 4, −1 for a bare "sus", 6 for both
    std::uint32_t m_alterations = 0; // the alterations read, one bit per alterationKind
    bool m_alterationsMerged = false; // two of them on one tone
    bool m_omitting = false;        // the last part was an omission in parentheses
    bool m_sevenRead = false;       // the part just read was a bare 7
    bool m_afterSeven = false;      // the part being read follows a bare 7
    std::vector<int> m_groupItems;  // per open parenthesis: the parts read in it
    bool m_afterComma = false;
};

// One reading of the text after the root.
std::optional<QString> readRest(QStringView body, qsizetype from, ChordShape &shape)
{
    Cursor c(body);
    c.setPos(from);
    shape = ChordShape{};
    return SuffixReader(c, shape).read();
}

} // namespace

// ------------------------------------------------------------------ shape

ToneMask ChordShape::third() const
{
    if (noThird)
        return 0;
    switch (quality) {
    case Quality::Major: return extension == 11 ? 0 : toneBit(4);
    case Quality::Augmented: return toneBit(4);
    case Quality::Minor:
    case Quality::Diminished:
    case Quality::HalfDiminished: return toneBit(3);
    case Quality::Sus2: return toneBit(2);
    case Quality::Sus4: return toneBit(5);
    case Quality::Power: return 0;
    }
    return 0;
}

ToneMask ChordShape::required() const
{
    ToneMask r = toneBit(0);
    switch (quality) {
    case Quality::Major:
    case Quality::Augmented: r |= toneBit(4); break;
    case Quality::Minor:
    case Quality::Diminished:
    case Quality::HalfDiminished: r |= toneBit(3); break;
    case Quality::Sus2: r |= toneBit(2); break;
    case Quality::Sus4: r |= toneBit(5); break;
    case Quality::Power: r |= toneBit(7); break;
    }
    if (quality == Quality::Diminished || quality == Quality::HalfDiminished)
        r |= toneBit(6);
    if (quality == Quality::Augmented)
        r |= toneBit(8);
    switch (seventh) {
    case Seventh::None: break;
    case Seventh::Minor: r |= toneBit(10); break;
    case Seventh::Major: r |= toneBit(11); break;
    case Seventh::Diminished: r |= toneBit(9); break;
    }
    if (sixth)
        r |= toneBit(9);
    if (extension == 9)
        r |= toneBit(2);
    if (extension == 11) {
        r |= toneBit(5);
        // The third and the eleventh clash; a plain eleventh chord may leave the third out.
        if (quality == Quality::Major)
            r &= static_cast<ToneMask>(~toneBit(4));
    }
    if (extension == 13)
        r |= toneBit(9);
    r |= static_cast<ToneMask>(added | altered);
    // A flat sixth over a triad ("Cm(b6)", "C(b13)") needs its fifth, or it
    // is heard as an augmented chord.
    if ((altered & toneBit(8)) != 0 && !fifthAltered && !noFifth && seventh == Seventh::None && extension == 0 &&
        (quality == Quality::Major || quality == Quality::Minor))
        r |= toneBit(7);
    if (noThird) {
        r &= static_cast<ToneMask>(~(toneBit(3) | toneBit(4)));
        // What is left of the triad is the root and the fifth.
        if (!noFifth && !fifthAltered && (quality == Quality::Major || quality == Quality::Minor))
            r |= toneBit(7);
    }
    if (noFifth) {
        ToneMask fifth = toneBit(7);
        if (quality == Quality::Diminished || quality == Quality::HalfDiminished)
            fifth = toneBit(6);
        if (quality == Quality::Augmented)
            fifth = toneBit(8);
        r &= static_cast<ToneMask>(~fifth);
    }
    return r;
}

ToneMask ChordShape::optional() const
{
    ToneMask o = 0;
    // The plain fifth may sound or not, unless an altered one stands for it.
    if ((quality == Quality::Major || quality == Quality::Minor || quality == Quality::Sus2 ||
         quality == Quality::Sus4) &&
        !fifthAltered && !noFifth)
        o |= toneBit(7);
    if (extension == 11) {
        if (!ninthAltered)
            o |= toneBit(2);
        if (quality == Quality::Major && !noThird)
            o |= toneBit(4);
    }
    if (extension == 13) {
        if (!ninthAltered)
            o |= toneBit(2);
        if (quality == Quality::Minor)
            o |= toneBit(5);
    }
    return static_cast<ToneMask>(o & ~required());
}

ToneMask ChordShape::core() const
{
    ToneMask c = static_cast<ToneMask>(toneBit(0) | third());
    switch (quality) {
    case Quality::Diminished:
    case Quality::HalfDiminished: c |= toneBit(6); break;
    case Quality::Augmented: c |= toneBit(8); break;
    default:
        if (fifthAltered)
            c |= static_cast<ToneMask>(altered & (toneBit(6) | toneBit(8)));
        else if (!noFifth)
            c |= toneBit(7);
        break;
    }
    switch (seventh) {
    case Seventh::None: break;
    case Seventh::Minor: c |= toneBit(10); break;
    case Seventh::Major: c |= toneBit(11); break;
    case Seventh::Diminished: c |= toneBit(9); break;
    }
    if (sixth)
        c |= toneBit(9);
    return c;
}

std::vector<ChordShape> ChordShape::simpler() const
{
    std::vector<ChordShape> out;
    ChordShape s = *this;
    const auto push = [&out](const ChordShape &x) {
        if (out.empty() || !(out.back() == x))
            out.push_back(x);
    };
    if (s.added || s.altered) {
        s.added = 0;
        s.altered = 0;
        s.tonesMerged = false;
        s.fifthAltered = false;
        s.ninthAltered = false;
        push(s);
    }
    while (s.extension != 0) {
        s.extension = s.extension > 9 ? 9 : 0;
        push(s);
    }
    if (s.quality == Quality::HalfDiminished) {
        ChordShape m7 = s;
        m7.quality = Quality::Minor;
        push(m7);
    }
    if (s.seventh != Seventh::None || s.sixth) {
        s.seventh = Seventh::None;
        s.sixth = false;
        if (s.quality == Quality::HalfDiminished)
            s.quality = Quality::Diminished;
        push(s);
    }
    switch (s.quality) {
    case Quality::Diminished:
    case Quality::HalfDiminished: s.quality = Quality::Minor; break;
    case Quality::Augmented:
    case Quality::Sus2:
    case Quality::Sus4:
    case Quality::Power: s.quality = Quality::Major; break;
    case Quality::Major:
    case Quality::Minor: break;
    }
    s.noThird = false;
    s.noFifth = false;
    push(s);
    if (!out.empty() && out.back() == *this)
        out.pop_back();
    return out;
}

// ------------------------------------------------------------------ symbols

bool isNoChord(QStringView text)
{
    const QStringView t = text.trimmed();
    return t == u"N.C." || t == u"NC" || t == u"N.C" || t == u"n.c." || t == u"N/C";
}

namespace {

constexpr char16_t kLookalikes[][2] = {
    {u'С', u'C'}, {u'А', u'A'}, {u'Е', u'E'}, {u'Н', u'H'}, {u'В', u'B'}, {u'м', u'm'},
};

char16_t latinTwin(char16_t c)
{
    for (const auto &pair : kLookalikes) {
        if (pair[0] == c)
            return pair[1];
    }
    return 0;
}

} // namespace

bool hasCyrillicLookalikes(QStringView text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x400 && c.unicode() < 0x500 && latinTwin(c.unicode()) != 0)
            return true;
    }
    return false;
}

QString latinLookalikes(QStringView text)
{
    QString out = text.toString();
    for (QChar &c : out) {
        if (const char16_t twin = latinTwin(c.unicode()))
            c = QChar(twin);
    }
    return out;
}

ChordSymbol inNaming(const ChordSymbol &symbol, NoteNaming naming)
{
    ChordSymbol s = symbol;
    if (naming == NoteNaming::German) {
        // A plain B (B, B#, B##) is read a semitone lower: the English H is
        // the German B.
        if (s.rootPlainB && s.letter == 'H') {
            if (s.accidental > 0)
                --s.accidental;
            else
                s.letter = 'B';
            s.root = pitchOf(s.letter, s.accidental);
        }
        if (s.bassPlainB && s.bass)
            s.bass = (*s.bass + 11) % 12;
    }
    return s;
}

ChordSymbolResult parseChordSymbol(QStringView input, NoteNaming naming)
{
    ChordSymbolResult result;
    const QStringView text = input.trimmed();
    if (text.isEmpty()) {
        result.error = QStringLiteral("пустой аккорд");
        return result;
    }
    ChordSymbol sym;
    sym.text = text.toString();

    // The bass: after the last "/" that is followed by a note letter.
    QStringView body = text;
    for (qsizetype i = text.size() - 1; i > 0; --i) {
        if (text[i] == u'/' && i + 1 < text.size() && text[i + 1] >= u'A' && text[i + 1] <= u'H') {
            body = text.left(i);
            Cursor b(text.mid(i + 1));
            WrittenNote bass;
            if (!readWrittenNote(b, bass) || !b.atEnd()) {
                result.error = QStringLiteral("неверный бас «%1»").arg(text.mid(i + 1).toString());
                return result;
            }
            char letter = 0;
            int step = 0;
            programSpelling(bass, NoteNaming::English, letter, step);
            sym.bass = pitchOf(letter, step);
            sym.bassText = text.mid(i + 1).toString();
            sym.bassPlainB = bass.letter == 'B' && bass.steps >= 0;
            sym.germanSpelling = bass.german;
            break;
        }
    }

    Cursor c(body);
    WrittenNote root;
    if (!readWrittenNote(c, root)) {
        result.error = QStringLiteral("«%1» не начинается с ноты").arg(sym.text);
        return result;
    }
    std::optional<QString> error = readRest(body, c.pos(), sym.shape);
    if (root.steps == -2 && !root.german && body[c.pos() - 1] == u'b' && body[c.pos() - 2] == u'b') {
        // "bb": one flat, when that names a chord. The second "b" is then
        // part of what follows, or repeats the flat before a 6 or a 7.
        qsizetype after = c.pos() - 1;
        if (after + 1 < body.size() && (body[after + 1] == u'6' || body[after + 1] == u'7'))
            ++after;
        ChordShape single;
        if (!readRest(body, after, single)) {
            root.steps = -1;
            sym.shape = single;
            error.reset();
        }
    }
    if (error) {
        result.error = *error;
        return result;
    }
    programSpelling(root, NoteNaming::English, sym.letter, sym.accidental);
    sym.root = pitchOf(sym.letter, sym.accidental);
    sym.rootPlainB = root.letter == 'B' && root.steps >= 0;
    sym.germanSpelling = sym.germanSpelling || root.german;
    result.symbol = naming == NoteNaming::English ? sym : inNaming(sym, naming);
    return result;
}

QString englishRootName(char letter, int accidental)
{
    const auto signs = [](int step) {
        const std::string_view t = guitar::sheetSigns(step);
        return QLatin1StringView(t.data(), static_cast<qsizetype>(t.size()));
    };
    // A double flat as "♭♭": "Abb7" and "Abb9" read as A flat with more after it.
    const auto flats = [&signs](int step) { return step == -2 ? QStringLiteral("♭♭") : QString(signs(step)); };
    if (letter == 'H')
        return QStringLiteral("B") + flats(accidental);
    if (letter == 'B' && accidental == 0)
        return QStringLiteral("Bb");
    if (letter == 'B' && accidental == -1)
        return QStringLiteral("B♭♭");
    if (letter == 'B') {
        // No name with one letter: the sounding note.
        return QLatin1StringView(QByteArrayView(guitar::soundingName(10 + accidental)));
    }
    return QLatin1Char(letter) + flats(accidental);
}

void programNote(int pitch, bool preferFlat, char &letter, int &accidental)
{
    pitch = guitar::pitchClassOf(pitch);
    for (const guitar::Note &n : guitar::Notes) {
        if (n.semitones == pitch) {
            letter = n.letter;
            accidental = 0;
            return;
        }
    }
    // 1, 3, 6, 8: between two naturals.
    for (const guitar::Note &n : guitar::Notes) {
        if (!preferFlat && (n.semitones + 1) % 12 == pitch) {
            letter = n.letter;
            accidental = 1;
            return;
        }
        if (preferFlat && (n.semitones + 11) % 12 == pitch && n.letter != 'H') {
            letter = n.letter;
            accidental = -1;
            return;
        }
    }
}

// ------------------------------------------------------------------ mapping

ChordMapper::ChordMapper(const QStringList &shortNames) : m_names(shortNames)
{
    for (int k = 0; k < shortNames.size(); ++k) {
        const ChordType *type = findChordType(shortNames[k].trimmed());
        if (!type)
            continue;
        Type t;
        t.number = k + 1;
        t.all = static_cast<ToneMask>(type->toneBits());
        t.required = static_cast<ToneMask>(type->toneBits(true));
        m_types.push_back(t);
    }
}

namespace {

int count(ToneMask m)
{
    return std::popcount(static_cast<unsigned>(m));
}

// The minor and the major third.
constexpr ToneMask kThirds = static_cast<ToneMask>(toneBit(3) | toneBit(4));
// The second and the fourth, which a sus chord has in place of its third.
constexpr ToneMask kSuspended = static_cast<ToneMask>(toneBit(2) | toneBit(5));

} // namespace

int ChordMapper::exactType(const ChordShape &shape) const
{
    const ToneMask required = shape.required();
    const ToneMask all = static_cast<ToneMask>(required | shape.optional());
    int best = 0;
    std::tuple<int, int, int> bestCost;
    for (const Type &t : m_types) {
        // Every tone the symbol needs the type needs too, and every tone the
        // type needs is the symbol's.
        if ((required & ~t.required) != 0 || (t.required & ~all) != 0)
            continue;
        // Fewest tones the type needs where the symbol leaves them open,
        // fewest the type may add, most shared.
        const std::tuple<int, int, int> cost{count(t.required & ~required), count(t.all & ~all),
                                             -count(t.all & all)};
        if (best == 0 || cost < bestCost) {
            best = t.number;
            bestCost = cost;
        }
    }
    return best;
}

int ChordMapper::nearestType(const ChordShape &shape) const
{
    const ToneMask required = shape.required();
    const ToneMask optional = shape.optional();
    const ToneMask all = static_cast<ToneMask>(required | optional);
    const ToneMask third = shape.third();
    const ToneMask core = shape.core();
    int best = 0;
    std::tuple<int, int, int, int, int, int> bestCost;
    for (const Type &t : m_types) {
        // No tone added; the root and the third kept.
        if ((t.required & ~all) != 0 || (third != 0 && (t.required & third) == 0))
            continue;
        const ToneMask dropped = static_cast<ToneMask>(required & ~t.required);
        const std::tuple<int, int, int, int, int, int> cost{
            count(dropped),          count(dropped & core),         count(optional & ~t.all),
            count(t.all & ~all),     count(t.required & ~required), -count(t.all & all)};
        if (best == 0 || cost < bestCost) {
            best = t.number;
            bestCost = cost;
        }
    }
    return best;
}

int ChordMapper::openType(const ChordShape &shape) const
{
    const ToneMask required = shape.required();
    const ToneMask all = static_cast<ToneMask>(required | shape.optional());
    const ToneMask suspended = shape.third(); // the second or fourth of a sus chord, or 0
    int best = 0;
    std::tuple<int, int, int, int, int> bestCost;
    for (const Type &t : m_types) {
        if ((t.all & kThirds) != 0)
            continue;
        // A sus chord keeps its suspended tone, and another chord gets none
        // (a power chord it is); then fewest tones put in, fewest of the
        // chord's left out, fewest the type may add; most shared.
        const bool character = suspended != 0 ? (t.required & suspended) != 0 : (t.all & kSuspended) == 0;
        const std::tuple<int, int, int, int, int> cost{
            character ? 0 : 1, count(t.required & ~all),
            count(required & ~t.all), count(t.all & ~all), -count(t.all & all)};
        if (best == 0 || cost < bestCost) {
            best = t.number;
            bestCost = cost;
        }
    }
    return best;
}

std::optional<ChordMapper::Mapping> ChordMapper::map(const ChordSymbol &symbol) const
{
    Mapping m;
    m.bassDropped = symbol.bass.has_value() && *symbol.bass != symbol.root;
    m.type = exactType(symbol.shape);
    if (m.type != 0 && symbol.shape.tonesMerged)
        m.exact = false;
    if (m.type == 0) {
        m.exact = false;
        m.type = nearestType(symbol.shape);
    }
    if (m.type == 0 && (symbol.shape.required() & kThirds) == 0) {
        // A chord without a third stays without one.
        m.type = openType(symbol.shape);
        m.withoutThird = m.type != 0;
    }
    if (m.type == 0) {
        m.triad = true;
        for (const ChordShape &s : symbol.shape.simpler()) {
            m.type = exactType(s);
            if (m.type != 0)
                break;
        }
    }
    if (m.type == 0)
        return std::nullopt;
    m.typeName = m_names[m.type - 1].trimmed();
    return m;
}

#include "chordsymbol.h"

#include "chordtypes.h"
#include "guitar.h"

#include <bit>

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
    [[nodiscard]] QStringView rest() const { return m_text.mid(m_pos); }

    bool eat(QStringView token)
    {
        if (!m_text.mid(m_pos).startsWith(token))
            return false;
        m_pos += token.size();
        return true;
    }
    bool eat(char16_t c) { return eat(QStringView(&c, 1)); }

    // A number among 2, 4, 5, 6, 7, 9, 11, 13 (the longest that fits); 0 for none.
    int number()
    {
        for (const char16_t *n : {u"11", u"13", u"2", u"4", u"5", u"6", u"7", u"9"}) {
            const QStringView t(n);
            if (m_text.mid(m_pos).startsWith(t)) {
                // "1" followed by a digit other than 1 or 3 is no number we know.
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

// A note: letter and up to two sharps or flats. Fills the program's letter and
// step, and the pitch class. False when the text is no note.
bool readNote(Cursor &c, char &letter, int &step, int &pitch)
{
    const QChar first = c.peek();
    if (first < u'A' || first > u'H')
        return false;
    const char written = static_cast<char>(first.unicode());
    c.eat(first.unicode());
    int acc = 0;
    while (acc > -2 && acc < 2 && (isSharp(c.peek()) || isFlat(c.peek()))) {
        // Never both directions in one note.
        if ((acc > 0 && isFlat(c.peek())) || (acc < 0 && isSharp(c.peek())))
            break;
        acc += isSharp(c.peek()) ? 1 : -1;
        c.eat(c.peek().unicode());
    }
    // English B and German H are the program's H; lowered, its B.
    char programLetter = written == 'B' ? 'H' : written;
    if (programLetter == 'H' && acc < 0) {
        programLetter = 'B';
        acc += 1;
    }
    letter = programLetter;
    step = acc;
    pitch = ((*guitar::semitonesOf(letter) + step) % 12 + 12) % 12;
    return true;
}

int alterationTone(bool sharp, int degree)
{
    switch (degree) {
    case 5: return sharp ? 8 : 6;
    case 9: return sharp ? 3 : 1;
    case 11: return sharp ? 6 : -1;
    case 13: return sharp ? -1 : 8;
    default: return -1;
    }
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

// Everything after the root and before a slash bass.
std::optional<QString> readSuffix(Cursor &c, ChordShape &s)
{
    const qsizetype start = c.pos();
    bool majorSeventh = false; // "maj", "M", "Δ" seen: the next 7, 9, 11 or 13 has a major seventh
    bool qualityGiven = false;
    int depth = 0;

    const auto setQuality = [&](Quality q) -> bool {
        if (qualityGiven && !(s.quality == Quality::Minor && q == Quality::Minor))
            return false;
        s.quality = q;
        qualityGiven = true;
        return true;
    };
    const auto stackTo = [&](int degree) {
        if (majorSeventh)
            s.seventh = Seventh::Major;
        else if (s.seventh == Seventh::None)
            s.seventh = s.quality == Quality::Diminished && degree == 7 ? Seventh::Diminished : Seventh::Minor;
        if (degree > 7)
            s.extension = std::max(s.extension, degree);
        majorSeventh = false;
    };

    while (!c.atEnd()) {
        const QStringView here = c.rest();
        if (c.eat(u'(')) {
            ++depth;
            continue;
        }
        if (c.eat(u')')) {
            if (--depth < 0)
                return QStringLiteral("лишняя закрывающая скобка");
            continue;
        }
        if (c.eat(u',') || c.eat(u' ')) {
            if (depth == 0 && here.front() == u',')
                return partError(here);
            continue;
        }
        const bool maBeforeDigit = (c.rest().startsWith(u"ma") || c.rest().startsWith(u"Ma")) && c.peek(2).isDigit();
        if (c.eat(u"maj") || c.eat(u"Maj") || c.eat(u"MAJ") || (maBeforeDigit && (c.eat(u"ma") || c.eat(u"Ma"))) ||
            c.eat(u'M')) {
            majorSeventh = true;
            if (c.peek() != u'7' && c.peek() != u'9' && c.peek() != u'1')
                majorSeventh = false; // "Cmaj": the plain major triad
            continue;
        }
        if (c.eat(u'Δ') || c.eat(u'△')) {
            majorSeventh = true;
            if (c.peek() != u'7' && c.peek() != u'9' && c.peek() != u'1') {
                s.seventh = Seventh::Major;
                majorSeventh = false;
            }
            continue;
        }
        if (c.eat(u"min") || c.eat(u"mi") || c.eat(u'm') || (c.pos() == start && c.eat(u'-'))) {
            if (!setQuality(Quality::Minor))
                return partError(here);
            continue;
        }
        if (c.eat(u"dim") || c.eat(u'o') || c.eat(u'°')) {
            if (!setQuality(Quality::Diminished))
                return partError(here);
            if (c.eat(u'7'))
                s.seventh = Seventh::Diminished;
            continue;
        }
        if (c.eat(u'ø') || c.eat(u'Ø')) {
            if (!setQuality(Quality::HalfDiminished))
                return partError(here);
            s.seventh = Seventh::Minor;
            c.eat(u'7');
            continue;
        }
        if (c.eat(u"aug")) {
            if (!setQuality(Quality::Augmented))
                return partError(here);
            continue;
        }
        if (c.eat(u"sus")) {
            const int n = c.number();
            const Quality q = n == 2 ? Quality::Sus2 : Quality::Sus4;
            if ((n != 0 && n != 2 && n != 4) || (qualityGiven && s.quality != Quality::Major))
                return partError(here);
            s.quality = q;
            qualityGiven = true;
            continue;
        }
        if (c.eat(u"add")) {
            const int tone = addedTone(c.number());
            if (tone < 0)
                return partError(here);
            s.added |= toneBit(tone);
            continue;
        }
        // Alterations: b5 #5 b9 #9 #11 b13, also -5 +5 and so on.
        const QChar sign = c.peek();
        const bool signedNumber = c.peek(1) == u'5' || c.peek(1) == u'9' || c.peek(1) == u'1';
        if (signedNumber && (isSharp(sign) || isFlat(sign) || sign == u'+' || sign == u'-')) {
            c.eat(sign.unicode());
            const bool sharp = isSharp(sign) || sign == u'+';
            const int tone = alterationTone(sharp, c.number());
            if (tone < 0)
                return partError(here);
            s.altered |= toneBit(tone);
            continue;
        }
        if (c.eat(u'+')) {
            if (!setQuality(Quality::Augmented))
                return partError(here);
            continue;
        }
        if (c.eat(u"6/9") || c.eat(u"69")) {
            s.sixth = true;
            s.added |= toneBit(2);
            continue;
        }
        const int n = c.number();
        if (n == 0)
            return partError(here);
        if (n == 5) {
            // A power chord: the root and the fifth alone.
            if (qualityGiven || s.seventh != Seventh::None || s.sixth || depth > 0)
                return partError(here);
            s.quality = Quality::Power;
            qualityGiven = true;
        } else if (n == 6) {
            s.sixth = true;
        } else if (n == 7) {
            stackTo(7);
        } else if (n == 2 || n == 4) {
            return partError(here);
        } else if (depth > 0 && !majorSeventh) {
            // A bare tension in parentheses: "C(9)", "C7(13)".
            s.added |= toneBit(addedTone(n));
        } else {
            stackTo(n);
        }
    }
    if (depth != 0)
        return QStringLiteral("скобка не закрыта");
    if (majorSeventh)
        s.seventh = Seventh::Major;
    if (s.quality == Quality::HalfDiminished)
        s.seventh = Seventh::Minor;
    if (s.quality == Quality::Power &&
        (s.added || s.altered || s.extension || s.seventh != Seventh::None || s.sixth))
        return QStringLiteral("к квинтаккорду ничего не добавляют");
    return std::nullopt;
}

} // namespace

// ------------------------------------------------------------------ shape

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
    return static_cast<ToneMask>(r | added | altered);
}

ToneMask ChordShape::optional() const
{
    ToneMask o = 0;
    // The plain fifth may sound or not; an altered fifth or eleventh is
    // required on its own and leaves it so.
    if (quality != Quality::Diminished && quality != Quality::HalfDiminished && quality != Quality::Augmented &&
        quality != Quality::Power)
        o |= toneBit(7);
    if (extension == 11) {
        o |= toneBit(2);
        if (quality == Quality::Major)
            o |= toneBit(4);
    }
    if (extension == 13) {
        o |= toneBit(2);
        if (quality == Quality::Minor)
            o |= toneBit(5);
    }
    return static_cast<ToneMask>(o & ~required());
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

ChordSymbolResult parseChordSymbol(QStringView input)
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
            char letter = 0;
            int step = 0;
            int pitch = 0;
            if (!readNote(b, letter, step, pitch) || !b.atEnd()) {
                result.error = QStringLiteral("неверный бас «%1»").arg(text.mid(i + 1).toString());
                return result;
            }
            sym.bass = pitch;
            sym.bassText = text.mid(i + 1).toString();
            break;
        }
    }

    Cursor c(body);
    if (!readNote(c, sym.letter, sym.accidental, sym.root)) {
        result.error = QStringLiteral("«%1» не начинается с ноты").arg(sym.text);
        return result;
    }
    if (auto error = readSuffix(c, sym.shape)) {
        result.error = *error;
        return result;
    }
    result.symbol = sym;
    return result;
}

QString englishRootName(char letter, int accidental)
{
    const auto signs = [](int step) {
        const std::string_view t = guitar::sheetSigns(step);
        return QLatin1StringView(t.data(), static_cast<qsizetype>(t.size()));
    };
    if (letter == 'H')
        return QStringLiteral("B") + signs(accidental);
    if (letter == 'B' && (accidental == 0 || accidental == -1))
        return QStringLiteral("Bb") + signs(accidental);
    if (letter == 'B') {
        // No name with one letter: the sounding note.
        static const char *const sounding[12] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
        return QLatin1StringView(sounding[((10 + accidental) % 12 + 12) % 12]);
    }
    return QLatin1Char(letter) + signs(accidental);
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
        for (const ChordTone &tone : type->tones) {
            t.all |= toneBit(tone.semitones);
            if (tone.required)
                t.required |= toneBit(tone.semitones);
        }
        m_types.push_back(t);
    }
}

int ChordMapper::exactType(const ChordShape &shape) const
{
    const ToneMask required = shape.required();
    const ToneMask allowed = static_cast<ToneMask>(required | shape.optional());
    int best = 0;
    int bestShared = -1;
    int bestExtra = 0;
    for (const Type &t : m_types) {
        // Every tone the symbol needs is in the type, every tone the type
        // needs is in the symbol.
        if ((required & ~t.all) != 0 || (t.required & ~allowed) != 0)
            continue;
        const int shared = std::popcount(static_cast<unsigned>(t.all & allowed));
        const int extra = std::popcount(static_cast<unsigned>(t.all & ~allowed));
        if (shared > bestShared || (shared == bestShared && extra < bestExtra)) {
            best = t.number;
            bestShared = shared;
            bestExtra = extra;
        }
    }
    return best;
}

std::optional<ChordMapper::Mapping> ChordMapper::map(const ChordSymbol &symbol) const
{
    Mapping m;
    m.bassDropped = symbol.bass.has_value() && *symbol.bass != symbol.root;
    m.type = exactType(symbol.shape);
    if (m.type == 0) {
        m.exact = false;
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

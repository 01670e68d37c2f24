#include "keyspelling.h"

#include "chordsymbol.h"
#include "chordtypes.h"
#include "guitar.h"

#include <cmath>

namespace practice {

namespace {

constexpr std::array<int, 7> NaturalPitch = {0, 2, 4, 5, 7, 9, 11};
constexpr std::array<char, 7> Letters = {'C', 'D', 'E', 'F', 'G', 'A', 'B'};
// The letter steps above the tonic's letter for each semitone offset above it.
constexpr std::array<int, 12> DegreeOfOffset = {0, 1, 1, 2, 2, 3, 3, 4, 5, 5, 6, 6};
constexpr double OptionalToneWeight = 0.5;

int mod12(int v)
{
    return guitar::pitchClassOf(v);
}

// −6..+5: how far pitch lies above the natural of letter.
int stepFrom(int letter, int pitch)
{
    int step = mod12(pitch - NaturalPitch[static_cast<size_t>(letter)]);
    return step > 5 ? step - 12 : step;
}

double correlation(const std::array<double, 12> &a, const std::array<double, 12> &b, int rotate)
{
    double ma = 0;
    double mb = 0;
    for (int i = 0; i < 12; ++i) {
        ma += a[static_cast<size_t>(i)];
        mb += b[static_cast<size_t>(i)];
    }
    ma /= 12;
    mb /= 12;
    double num = 0;
    double da = 0;
    double db = 0;
    for (int i = 0; i < 12; ++i) {
        const double x = a[static_cast<size_t>(mod12(i + rotate))] - ma;
        const double y = b[static_cast<size_t>(i)] - mb;
        num += x * y;
        da += x * x;
        db += y * y;
    }
    return da > 0 && db > 0 ? num / std::sqrt(da * db) : 0.0;
}

// The name of a key with the given tonic letter and pitch.
Key keyAt(int letter, int pitch, bool minor)
{
    return Key{NoteName{letter, stepFrom(letter, pitch)}, minor};
}

// Number of sharps (> 0) or flats (< 0) in a key's signature.
int signature(const Key &key)
{
    // Major keys by letter: C 0, D 2, E 4, F −1, G 1, A 3, B 5; a sharp on the tonic adds 7.
    constexpr std::array<int, 7> MajorOfLetter = {0, 2, 4, -1, 1, 3, 5};
    if (!key.minor)
        return MajorOfLetter[static_cast<size_t>(key.tonic.letter)] + 7 * key.tonic.accidental;
    // The relative major lies a minor third up, two letters on.
    const int letter = (key.tonic.letter + 2) % 7;
    const NoteName major{letter, stepFrom(letter, key.tonic.pitch() + 3)};
    return MajorOfLetter[static_cast<size_t>(major.letter)] + 7 * major.accidental;
}

} // namespace

const std::array<double, 12> KrumhanslMajor = {6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88};
const std::array<double, 12> KrumhanslMinor = {6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17};

int NoteName::pitch() const
{
    return mod12(NaturalPitch[static_cast<size_t>(letter)] + accidental);
}

QString NoteName::text() const
{
    return QString(QLatin1Char(Letters[static_cast<size_t>(letter)]))
        + QString::fromLatin1(guitar::sheetSigns(accidental));
}

QString Key::text() const
{
    return tonic.text() + (minor ? QStringLiteral("m") : QString());
}

bool Key::flats() const
{
    return signature(*this) < 0;
}

std::array<double, 12> songProfile(const Song &song, const QStringList &shortNames)
{
    std::array<double, 12> profile{};
    for (const SongChord &c : song.chords) {
        const ChordType *type = findChordType(shortNames.value(c.type - 1));
        const double w = song.weight(c);
        if (type == nullptr) {
            profile[static_cast<size_t>(c.root())] += w; // a type we cannot read: its root
            continue;
        }
        for (const ChordTone &t : type->tones)
            profile[static_cast<size_t>(mod12(c.root() + t.semitones))] += t.required ? w : w * OptionalToneWeight;
    }
    return profile;
}

Key findKey(const std::array<double, 12> &profile)
{
    double best = -2;
    int bestTonic = 0;
    bool bestMinor = false;
    for (int tonic = 0; tonic < 12; ++tonic) {
        for (const bool minor : {false, true}) {
            const double r = correlation(profile, minor ? KrumhanslMinor : KrumhanslMajor, tonic);
            if (r > best) {
                best = r;
                bestTonic = tonic;
                bestMinor = minor;
            }
        }
    }
    return keyNamed(bestTonic, bestMinor, true);
}

Key keyNamed(int tonicPitch, bool minor, bool preferSharps)
{
    tonicPitch = mod12(tonicPitch);
    // The candidates: the letter at or below (sharp or natural) and above (flat).
    Key best;
    int bestCount = 100;
    bool bestSharp = false;
    for (int letter = 0; letter < 7; ++letter) {
        const Key k = keyAt(letter, tonicPitch, minor);
        if (std::abs(k.tonic.accidental) > 1)
            continue;
        const int sig = signature(k);
        const int count = std::abs(sig);
        const bool sharp = sig > 0;
        if (count < bestCount || (count == bestCount && sharp == preferSharps && bestSharp != preferSharps)) {
            best = k;
            bestCount = count;
            bestSharp = sharp;
        }
    }
    return best;
}

NoteName spellInKey(int pitch, const Key &key)
{
    pitch = mod12(pitch);
    const int offset = mod12(pitch - key.tonic.pitch());
    const int letter = (key.tonic.letter + DegreeOfOffset[static_cast<size_t>(offset)]) % 7;
    const int step = stepFrom(letter, pitch);
    if (std::abs(step) <= 1)
        return NoteName{letter, step};
    // Beyond a single sharp or flat: the natural, else one sign of the key's kind.
    for (int l = 0; l < 7; ++l) {
        if (NaturalPitch[static_cast<size_t>(l)] == pitch)
            return NoteName{l, 0};
    }
    const int sign = key.flats() ? -1 : 1;
    for (int l = 0; l < 7; ++l) {
        if (stepFrom(l, pitch) == sign)
            return NoteName{l, sign};
    }
    return NoteName{letter, step};
}

void toProgramNote(const NoteName &name, char &letter, int &accidental)
{
    if (name.letter == 6) {
        // English B natural is the program's H; its B flat is the program's B.
        letter = name.accidental <= -1 ? 'B' : 'H';
        accidental = name.accidental <= -1 ? name.accidental + 1 : name.accidental;
        return;
    }
    letter = Letters[static_cast<size_t>(name.letter)];
    accidental = name.accidental;
}

NoteName fromProgramNote(char letter, int accidental)
{
    if (letter == 'B')
        return NoteName{6, accidental - 1};
    if (letter == 'H')
        return NoteName{6, accidental};
    for (int l = 0; l < 7; ++l) {
        if (Letters[static_cast<size_t>(l)] == letter)
            return NoteName{l, accidental};
    }
    return NoteName{};
}

namespace {

// The length of the root at the start of a symbol: its letter and the signs
// or German endings after it ("F#", "Bb", "Es", "Fis"), the longest such
// start that reads as a plain major chord on the symbol's own root ("C" of
// "Cb5" when that reads as C with a flat fifth).
qsizetype rootLength(const QString &text, const ChordSymbol &symbol)
{
    std::vector<qsizetype> starts{1};
    for (qsizetype j = 1; j < text.size() && j < 3; ++j) {
        const QChar c = text.at(j);
        if (c != u'#' && c != u'b' && c != QChar(0x266F) && c != QChar(0x266D))
            break;
        starts.push_back(j + 1);
    }
    const QStringView rest = QStringView(text).mid(1);
    for (const QStringView ending : {u"isis", u"is", u"eses", u"es", u"s"}) {
        if (rest.startsWith(ending))
            starts.push_back(1 + ending.size());
    }
    const std::optional<ChordSymbol> plain = parseChordSymbol(u"C").symbol;
    qsizetype best = 0;
    for (const qsizetype n : starts) {
        const std::optional<ChordSymbol> start = parseChordSymbol(QStringView(text).left(n)).symbol;
        if (n > best && start && plain && start->root == symbol.root && start->shape == plain->shape && !start->bass)
            best = n;
    }
    return best;
}

QString nameIn(const NoteName &name, bool german)
{
    if (!german)
        return name.text();
    char letter = 'C';
    int accidental = 0;
    toProgramNote(name, letter, accidental);
    return QString(QLatin1Char(letter)) + QString::fromLatin1(guitar::sheetSigns(accidental));
}

} // namespace

QString movedChordText(const QString &written, const NoteName &root, const Key &key)
{
    const QString text = latinLookalikes(written.trimmed());
    const std::optional<ChordSymbol> symbol = parseChordSymbol(text).symbol;
    if (!symbol)
        return written;
    const qsizetype rootEnd = rootLength(text, *symbol);
    qsizetype slash = text.size();
    if (symbol->bass)
        slash = text.lastIndexOf(QLatin1Char('/'));
    if (rootEnd == 0 || slash < rootEnd)
        return written;
    const bool german = symbol->germanSpelling;
    // The written suffix, from the written text (a Cyrillic "м" stays as it was).
    const QString trimmed = written.trimmed();
    QString moved = nameIn(root, german) + trimmed.mid(rootEnd, slash - rootEnd);
    if (symbol->bass) {
        const int bass = mod12(*symbol->bass - symbol->root + root.pitch());
        moved += QLatin1Char('/') + nameIn(spellInKey(bass, key), german);
    }
    return moved;
}

Song transposeSong(const Song &song, int semitones, const QStringList &shortNames, Key *from, Key *to)
{
    const Key found = findKey(songProfile(song, shortNames));
    const Key target = semitones == 0 ? found : keyNamed(found.tonic.pitch() + semitones, found.minor, semitones > 0);
    if (from)
        *from = found;
    if (to)
        *to = target;
    if (semitones == 0)
        return song;
    Song moved = song;
    for (SongChord &c : moved.chords) {
        const NoteName name = spellInKey(c.root() + semitones, target);
        toProgramNote(name, c.letter, c.accidental);
        c.text.chars[0] = c.letter;
        c.text.chars[1] = guitar::signOf(c.accidental);
    }
    return moved;
}

} // namespace practice

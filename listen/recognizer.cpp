/*
 * Decoded samples go block by block through a Listener into a ChromaAnalyzer and a BeatTracker,
 * and finish turns both into ListenFeatures: beat times, a chromagram and its beat-synchronous
 * frames. recognize picks a chord state per beat frame with viterbi, with changes off the
 * best-fitting bar lines costing more. It then joins equal neighbours into spans and guesses the
 * meter from their lengths. recognitionSequence maps those spans to library chords. alignSequence
 * instead places a given chord order on the frames with viterbiInOrder and shares each group's
 * time among its lines.
 */
#include "recognizer.h"

#include "chordsymbol.h"
#include "chordtypes.h"
#include "guitar.h"
#include "timedsequence.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Decoded samples into the two analysers.
class Listener {
public:
    // Both analysers get the same blocks in the same order; m_samples counts them for the fallback
    // duration.
    void take(const float *samples, int count)
    {
        m_chroma.process(samples, count);
        m_beats.process(samples, count);
        m_samples += count;
    }
    ListenFeatures finish(double duration)
    {
        ListenFeatures f;
        // When the decoder reports no length, the sample count at ListenRate is used: 22050
        // samples give 2 s.
        f.duration = duration > 0 ? duration : static_cast<double>(m_samples) / ListenRate;
        f.foundBeats = m_beats.beats();
        // Chords are heard on the tracker's grid, even where it runs at
        // twice the tempo: half-beat frames of a slow song keep its changes sharp.
        const BeatGrid tracked = beatGrid(f.foundBeats, f.duration);
        f.frameTimes = tracked.beats;
        f.grid = halveDoubledTempo(tracked, m_beats.onsets(), static_cast<double>(BeatTracker::Hop) / BeatTracker::Rate);
        f.chroma = m_chroma.chroma();
        // beatFrames are cut on frameTimes, the tracker's own grid, not on f.grid, which
        // halveDoubledTempo may change; so the two can differ in length.
        f.beatFrames = beatSynchronous(f.chroma, f.frameTimes);
        // If there are no beat frames, loudness is measured on the raw chroma frames instead.
        f.loud = ChordModel::loudLevel(f.beatFrames.empty() ? f.chroma.frames : f.beatFrames);
        return f;
    }

private:
    ChromaAnalyzer m_chroma;
    BeatTracker m_beats;
    long long m_samples = 0;
};

const QString kNoChords = QStringLiteral("В записи не найдено аккордов");
const QString kTooShort = QStringLiteral("Запись короче двух тактов");

void checkFeatures(const ListenFeatures &f)
{
    const ChordModel model;
    // Both recognize and alignSequence call this first, so both fail with the same messages on a
    // quiet or short recording.
    if (f.loud < 0.02f || f.chroma.frames.empty())
        throw AppError(kNoChords);
    if (f.grid.period <= 0 || f.grid.beats.size() < 9)
        throw AppError(kTooShort);
}

// Bars of three and of four beats, in frames.
std::vector<int> barLengths(const ListenFeatures &f)
{
    // Two frames per beat when the frame times outnumber the grid beats by more than half: 200
    // frame times against 100 beats give bars of 6 and 8 frames, otherwise bars are 3 and 4.
    const int perBeat = f.frameTimes.size() > f.grid.beats.size() * 3 / 2 ? 2 : 1;
    return {3 * perBeat, 4 * perBeat};
}

// The meter: 3 when the chords last threes of beats more often than fours.
int guessBeatsPerBar(const std::vector<int> &lengths)
{
    int threes = 0;
    int fours = 0;
    for (int n : lengths) {
        // A length divisible by both, such as 12, counts for neither, and a tie gives 4. Lengths
        // {3, 6, 4, 12} give two threes and one four, so 3.
        if (n % 3 == 0 && n % 4 != 0)
            ++threes;
        if (n % 4 == 0 && n % 3 != 0)
            ++fours;
    }
    return threes > fours ? 3 : 4;
}

// The program's spelling of a pitch class, as a sheet would write it.
QString rootText(int pc)
{
    return QLatin1StringView(QByteArrayView(guitar::soundingName(pc)));
}

QString qualityText(ChordQuality q)
{
    switch (q) {
    case ChordQuality::Major:
        return {};
    case ChordQuality::Minor:
        return QStringLiteral("m");
    case ChordQuality::Dominant7:
        return QStringLiteral("7");
    case ChordQuality::Major7:
        return QStringLiteral("maj7");
    case ChordQuality::Minor7:
        return QStringLiteral("m7");
    }
    return {};
}

} // namespace

ListenFeatures listenFile(const QString &path, const AudioDecoder::Progress &progress)
{
    Listener l;
    const AudioInfo info = AudioDecoder::decodeFile(
        path, ListenRate, [&](const float *s, int n) { l.take(s, n); }, progress);
    ListenFeatures f = l.finish(info.decodedSeconds);
    return f;
}

ListenFeatures listenBytes(const QByteArray &bytes, const QString &name, const AudioDecoder::Progress &progress)
{
    Listener l;
    const AudioInfo info = AudioDecoder::decodeBytes(
        bytes, name, ListenRate, [&](const float *s, int n) { l.take(s, n); }, progress);
    return l.finish(info.decodedSeconds);
}

ListenFeatures listenSamples(const std::vector<float> &samples)
{
    Listener l;
    // Splits samples into blocks of at most MaxBlock; finish(0) then takes the duration from the
    // sample count.
    for (size_t at = 0; at < samples.size(); at += AudioDecoder::MaxBlock)
        l.take(samples.data() + at, static_cast<int>(std::min<size_t>(AudioDecoder::MaxBlock, samples.size() - at)));
    return l.finish(0);
}

Recognition recognize(const ListenFeatures &features, const ChordModel &model)
{
    checkFeatures(features);
    // Changes between bar lines cost more; the bars are those the music fits best.
    const std::vector<float> emissions = model.emissions(features.beatFrames, features.loud);
    const size_t frames = features.beatFrames.size();
    const double stay = model.params().stay;
    const BarGuess bars = bestBars(frames, barLengths(features), model.params().offBarCost,
                                   [&](const std::vector<float> &cost) {
                                       float score = 0;
                                       viterbi(emissions, ChordModel::States, stay, cost, &score);
                                       return score;
                                   });
    const std::vector<int> states =
        viterbi(emissions, ChordModel::States, stay, offBarCost(frames, bars.length, bars.phase, model.params().offBarCost));
    Recognition r;
    r.period = features.grid.period;
    r.beats = features.grid.beats;
    r.duration = features.duration;
    // Span j covers frameTimes[j]..frameTimes[j + 1], except that the first starts at 0 and the
    // last ends at the decoded duration, so the spans cover the whole recording. A state equal to
    // the one before extends the previous span.
    for (size_t j = 0; j < states.size(); ++j) {
        const ChordLabel l = ChordModel::label(states[j]);
        const double a = j == 0 ? 0.0 : features.frameTimes[j];
        const double b = j + 1 == states.size() ? features.duration : features.frameTimes[j + 1];
        if (!r.spans.empty() && r.spans.back().label == l)
            r.spans.back().end = b;
        else
            r.spans.push_back({a, b, l});
    }
    // Lengths in beats, for the meter.
    std::vector<int> lengths;
    for (const ChordSpan &span : r.spans)
        if (!span.label.isNoChord())
            lengths.push_back(static_cast<int>(std::lround((span.end - span.start) / r.period)));
    // Reached when every span is no chord, leaving no length to judge the meter by.
    if (lengths.empty())
        throw AppError(kNoChords);
    r.beatsPerBar = guessBeatsPerBar(lengths);
    return r;
}

PlySequence recognitionSequence(const Recognition &recognition, const ChordMapper &mapper)
{
    std::vector<TimedChord> timed;
    long long end = 0;
    for (const ChordSpan &span : recognition.spans) {
        if (span.label.isNoChord())
            continue; // its time goes to the chord before it
        // The label is spelled as chord text and parsed back, then mapped to a library type; if
        // either step fails, it throws with that text.
        const QString text = rootText(span.label.root) + qualityText(span.label.quality);
        const ChordSymbolResult parsed = parseChordSymbol(text);
        if (!parsed.symbol)
            throw AppError(QStringLiteral("Аккорд %1: %2").arg(text, parsed.error));
        const auto mapping = mapper.map(*parsed.symbol);
        if (!mapping)
            throw AppError(QStringLiteral("В библиотеке аккордов нет аккорда %1").arg(text));
        TimedChord t;
        t.chord.letter = parsed.symbol->letter;
        t.chord.accidental = parsed.symbol->accidental;
        t.chord.type = mapping->type;
        t.chord.variant = 1;
        t.startMs = std::llround(span.start * 1000.0);
        // Two chords the library tells apart only by what it lacks: one chord.
        if (!timed.empty() && timed.back().chord == t.chord) {
            end = std::llround(span.end * 1000.0);
            continue;
        }
        timed.push_back(t);
        end = std::llround(span.end * 1000.0);
    }
    if (timed.empty())
        throw AppError(kNoChords);
    // The period becomes the sequence's beat interval in ms, so 0.5 s gives 500.
    const int interval = static_cast<int>(std::lround(recognition.period * 1000.0));
    return sequenceFromTimes(interval, timed, end, 0, recognition.beatsPerBar);
}

ChordTemplate lineTemplate(const PlyChord &chord, const QStringList &shortNames, const ChordModel &model)
{
    const int root = guitar::semitonesOf(chord.letter).value_or(0) + chord.accidental;
    // Falls back to a major triad when the type is outside shortNames or its name does not parse.
    // Rows are 1-based, and the short name is parsed after a C, so the shape gives the tones as
    // intervals above any root.
    ToneMask tones = qualityTones(ChordQuality::Major);
    if (chord.type >= 1 && chord.type <= shortNames.size()) {
        const ChordSymbolResult parsed = parseChordSymbol(QStringLiteral("C") + shortNames[chord.type - 1].trimmed());
        if (parsed.symbol)
            tones = parsed.symbol->shape.required() | parsed.symbol->shape.optional();
    }
    return makeTemplate(root, tones, model.params().harmonicDecay);
}

PlySequence alignSequence(const ListenFeatures &features, const PlySequence &untimed, const QStringList &shortNames,
                          const ChordModel &model)
{
    if (untimed.chords.empty())
        throw AppError(QStringLiteral("В последовательности нет аккордов"));
    checkFeatures(features);

    // Lines of the same chord in a row: one chord of the chain.
    struct Group {
        size_t first = 0;
        size_t count = 0;
    };
    std::vector<Group> groups;
    std::vector<ChordTemplate> templates;
    for (size_t i = 0; i < untimed.chords.size(); ++i) {
        const PlyChord &c = untimed.chords[i];
        const PlyChord &p = untimed.chords[i > 0 ? i - 1 : 0];
        // Consecutive lines with the same letter, accidental and type form one group with one
        // template, so the path assigns frames to groups, not to lines.
        if (i > 0 && c.letter == p.letter && c.accidental == p.accidental && c.type == p.type) {
            ++groups.back().count;
            continue;
        }
        groups.push_back({i, 1});
        templates.push_back(lineTemplate(c, shortNames, model));
    }
    // The chords are given: whether a seventh shows decides nothing here,
    // and a seventh played softly must not lose its frames to no chord.
    ChordModelParams given = model.params();
    given.seventhWeight = 0;
    const std::vector<float> emissions = ChordModel(given).emissions(features.beatFrames, features.loud, templates);
    const int count = static_cast<int>(templates.size());
    const size_t frames = features.beatFrames.size();
    const float offBar = model.params().offBarCost;
    const BarGuess bars = bestBars(frames, barLengths(features), offBar, [&](const std::vector<float> &cost) {
        // The score stays −infinity if viterbiInOrder does not set it, which ranks that bar guess
        // below any other.
        float score = -std::numeric_limits<float>::infinity();
        viterbiInOrder(emissions, count, cost, &score);
        return score;
    });
    const std::vector<int> path = viterbiInOrder(emissions, count, offBarCost(frames, bars.length, bars.phase, offBar));
    if (path.empty())
        throw AppError(QStringLiteral("В записи меньше долей (%1), чем аккордов в последовательности (%2)")
                           .arg(features.beatFrames.size())
                           .arg(templates.size()));

    // Start and end of each group, in seconds.
    const std::vector<double> &beats = features.frameTimes;
    std::vector<double> start(groups.size(), -1);
    std::vector<double> end(groups.size(), 0);
    // path[j] is the group for frame j, negative for frames given to none. A group starts at its
    // first frame's time and ends at the time after its last frame, or at the duration for the
    // final frame.
    for (size_t j = 0; j < path.size(); ++j) {
        if (path[j] < 0)
            continue;
        const auto g = static_cast<size_t>(path[j]);
        if (start[g] < 0)
            start[g] = beats[j];
        end[g] = j + 1 < beats.size() ? beats[j + 1] : features.duration;
    }
    // Lengths in beats for the meter.
    std::vector<int> lengths;
    for (size_t g = 0; g < groups.size(); ++g)
        lengths.push_back(static_cast<int>(std::lround((end[g] - start[g]) / features.grid.period)));

    // The lines of a group share its time as their holds did.
    std::vector<TimedChord> timed;
    for (size_t g = 0; g < groups.size(); ++g) {
        long long total = 0;
        for (size_t i = 0; i < groups[g].count; ++i) {
            const PlyChord &c = untimed.chords[groups[g].first + i];
            total += std::max(1LL, static_cast<long long>(untimed.interval) * c.beats + c.extraTime);
        }
        long long before = 0;
        for (size_t i = 0; i < groups[g].count; ++i) {
            const PlyChord &c = untimed.chords[groups[g].first + i];
            // Each line's share of the group follows its hold, interval × beats + extraTime, at
            // least 1: in a group spanning 10–12 s whose lines hold 1000 and 3000, they start at
            // 10.0 and 10.5 s.
            const double share = static_cast<double>(before) / static_cast<double>(total);
            const double t = start[g] + share * (end[g] - start[g]);
            TimedChord tc{c, std::llround(t * 1000.0)};
            // A line whose start rounds to no later than the previous one is dropped, keeping
            // start times strictly rising.
            if (timed.empty() || tc.startMs > timed.back().startMs)
                timed.push_back(tc);
            before += std::max(1LL, static_cast<long long>(untimed.interval) * c.beats + c.extraTime);
        }
    }
    const int interval = static_cast<int>(std::lround(features.grid.period * 1000.0));
    // The sequence ends where the last group ends, and it keeps the capo of the given sequence.
    return sequenceFromTimes(interval, timed, std::llround(end.back() * 1000.0), untimed.capo,
                             guessBeatsPerBar(lengths));
}

#include "recognizer.h"

#include "viterbi.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Decoded samples into the two analysers.
class Listener {
public:
    Listener() : m_chroma(ListenRate), m_beats(ListenRate) {}
    void take(const float *samples, int count)
    {
        m_chroma.process(samples, count);
        m_beats.process(samples, count);
        m_samples += count;
    }
    ListenFeatures finish(double duration)
    {
        ListenFeatures f;
        f.duration = duration > 0 ? duration : static_cast<double>(m_samples) / ListenRate;
        f.foundBeats = m_beats.beats();
        // Chords are heard on the tracker's grid, even where it runs at
        // twice the tempo: half-beat frames of a slow song keep its changes sharp.
        const BeatGrid tracked = beatGrid(f.foundBeats, f.duration);
        f.frameTimes = tracked.beats;
        f.grid = halveDoubledTempo(tracked, m_beats.onsets(), m_beats.hopSeconds());
        f.chroma = m_chroma.chroma();
        f.beatFrames = beatSynchronous(f.chroma, f.frameTimes);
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
    if (f.loud < SilenceFloor || f.chroma.frames.empty())
        throw AppError(kNoChords);
    // Two bars of four, and the beat that ends the second.
    constexpr size_t MinBeats = MinBarsToRecognise * 4 + 1;
    if (f.grid.period <= 0 || f.grid.beats.size() < MinBeats)
        throw AppError(kTooShort);
}

// Bars of three and of four beats, in frames.
std::vector<int> barLengths(const ListenFeatures &f)
{
    const int perBeat = f.frameTimes.size() > f.grid.beats.size() * 3 / 2 ? 2 : 1;
    return {3 * perBeat, 4 * perBeat};
}

// The meter: 3 when the chords last threes of beats more often than fours.
int guessBeatsPerBar(const std::vector<int> &lengths)
{
    int threes = 0;
    int fours = 0;
    for (int n : lengths) {
        if (n % 3 == 0 && n % 4 != 0)
            ++threes;
        if (n % 4 == 0 && n % 3 != 0)
            ++fours;
    }
    return threes > fours ? 3 : 4;
}

} // namespace

ListenFeatures listenFile(const QString &path, const ListenProgress &progress)
{
    Listener l;
    const AudioInfo info = AudioDecoder::decodeFile(
        path, ListenRate, [&](const float *s, int n) { l.take(s, n); }, progress);
    ListenFeatures f = l.finish(info.decodedSeconds);
    return f;
}

ListenFeatures listenBytes(const QByteArray &bytes, const QString &name, const ListenProgress &progress)
{
    Listener l;
    const AudioInfo info = AudioDecoder::decodeBytes(
        bytes, name, ListenRate, [&](const float *s, int n) { l.take(s, n); }, progress);
    return l.finish(info.decodedSeconds);
}

ListenFeatures listenSamples(const std::vector<float> &samples)
{
    Listener l;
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
    const Transitions loop = stayOrChange(ChordModel::states(), model.params().stay);
    const BarGuess bars = bestBars(frames, barLengths(features), model.params().offBarCost,
                                   [&](const std::vector<float> &cost) {
                                       float score = 0;
                                       viterbi(emissions, withChangeCost(loop, cost), &score);
                                       return score;
                                   });
    const std::vector<int> states = viterbi(
        emissions, withChangeCost(loop, barLineCost(frames, bars.length, bars.phase, model.params().offBarCost)));
    Recognition r;
    r.period = features.grid.period;
    r.beats = features.grid.beats;
    r.duration = features.duration;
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
    if (lengths.empty())
        throw AppError(kNoChords);
    r.beatsPerBar = guessBeatsPerBar(lengths);
    return r;
}

ChordTemplate chordTemplate(const ChordLabel &chord, const ChordModel &model)
{
    return makeTemplate(chord.root, labelTones(chord), model.params().harmonicDecay);
}

Fitting fitChords(const ListenFeatures &features, const std::vector<ChordLabel> &chords, const ChordModel &model)
{
    if (chords.empty())
        throw AppError(QStringLiteral("В последовательности нет аккордов"));
    checkFeatures(features);

    std::vector<ChordTemplate> templates;
    for (const ChordLabel &c : chords)
        templates.push_back(chordTemplate(c, model));
    // The chords are given: whether a seventh shows decides nothing here,
    // and a seventh played softly must not lose its frames to no chord.
    ChordModelParams given = model.params();
    given.seventhWeight = 0;
    const int count = static_cast<int>(templates.size());
    const std::vector<float> emissions =
        leftToRightEmissions(ChordModel(given).emissions(features.beatFrames, features.loud, templates), count);
    const size_t frames = features.beatFrames.size();
    const float offBar = model.params().offBarCost;
    const Transitions chain = leftToRight(count);
    const BarGuess bars = bestBars(frames, barLengths(features), offBar, [&](const std::vector<float> &cost) {
        float score = -std::numeric_limits<float>::infinity();
        viterbi(emissions, withChangeCost(chain, cost), &score);
        return score;
    });
    const std::vector<int> path =
        viterbi(emissions, withChangeCost(chain, barLineCost(frames, bars.length, bars.phase, offBar)));
    if (path.empty())
        throw AppError(QStringLiteral("В записи меньше долей (%1), чем аккордов в последовательности (%2)")
                           .arg(features.beatFrames.size())
                           .arg(templates.size()));

    // Start and end of each chord, in seconds; chain state 0 and count + 1 are N.
    const std::vector<double> &beats = features.frameTimes;
    Fitting fit;
    fit.period = features.grid.period;
    fit.duration = features.duration;
    fit.chords.resize(chords.size());
    std::vector<bool> started(chords.size(), false);
    for (size_t j = 0; j < path.size(); ++j) {
        if (path[j] < 1 || path[j] > count)
            continue;
        const auto g = static_cast<size_t>(path[j] - 1);
        ChordSpan &span = fit.chords[g];
        if (!started[g]) {
            span.start = beats[j];
            started[g] = true;
        }
        span.end = j + 1 < beats.size() ? beats[j + 1] : features.duration;
    }
    // Lengths in beats for the meter.
    std::vector<int> lengths;
    for (size_t g = 0; g < chords.size(); ++g) {
        fit.chords[g].label = chords[g];
        lengths.push_back(static_cast<int>(std::lround((fit.chords[g].end - fit.chords[g].start) / fit.period)));
    }
    fit.beatsPerBar = guessBeatsPerBar(lengths);
    return fit;
}

// Listening to recordings, measured as MIREX measures chord estimation:
// weighted chord symbol recall over 10 ms frames in the "majmin" (7 and maj7
// count as maj, m7 as min) and "sevenths" (maj, min, 7, maj7, m7 exactly)
// vocabularies, and the beat F-measure with a window of ±70 ms. Also the
// fitting of the right chords, given in order, and the time per minute of
// music (decoding included, one thread).
//
//   bench_listen SONGDIR          every recording of SONGDIR with its NAME.lab and NAME.beats
//                                 (tools/make_test_songs.py SONGDIR renders them; with
//                                 --varied N, made-up songs the model was not tuned on)
//   bench_listen --one RECORDING  one recording: time and peak memory (for a long file)
//
// Beats are scored between the first and the last beat of the reference.
//
// For tuning: BENCH_LISTEN_PARAMS sets the model's parameters (see benchModel),
// BENCH_LISTEN_DUMP prints the reference, recognised and fitted chords, and
// BENCH_LISTEN_FRAMES=FILE appends every beat-long frame with its reference
// chord to FILE.

#include "benchsupport.h"

#include "chordsymbol.h"
#include "namelist.h"
#include "fromrecording.h"
#include "recognizer.h"
#include "timedsequence.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTextStream>

#include <cstdio>
#include <map>

namespace {

// One labelled time span of a .lab file, in seconds, start inclusive and end exclusive as labelAt
// reads them.
struct Segment {
    double start = 0;
    double end = 0;
    QString label;
};

std::vector<Segment> readLab(const QString &path)
{
    std::vector<Segment> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return out;
    while (!f.atEnd()) {
        // simplified() collapses tabs and runs of spaces to single spaces, so tab- or
        // space-separated lines both split into start, end and label. Lines with fewer than three
        // fields are dropped, and a field that is not a number becomes 0.
        const QStringList parts = QString::fromUtf8(f.readLine()).simplified().split(QLatin1Char(' '));
        if (parts.size() >= 3)
            out.push_back({parts[0].toDouble(), parts[1].toDouble(), parts[2]});
    }
    return out;
}

// A missing file yields an empty list, which makes beatF score the song 0.
std::vector<double> readBeats(const QString &path)
{
    std::vector<double> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return out;
    while (!f.atEnd()) {
        bool ok = false;
        // Lines that do not parse as a number, blank ones included, are skipped.
        const double t = QString::fromUtf8(f.readLine()).trimmed().toDouble(&ok);
        if (ok)
            out.push_back(t);
    }
    return out;
}

// Scans linearly and returns the first span containing t; a time outside every span counts as "N",
// no chord.
QString labelAt(const std::vector<Segment> &segs, double t)
{
    for (const Segment &s : segs)
        if (t >= s.start && t < s.end)
            return s.label;
    return QStringLiteral("N");
}

// Reduces a label to root plus maj or min: "A:min7" becomes "A:min", while "G:7" and "F:maj7"
// become "G:maj" and "F:maj". Any suffix not starting with "min" counts as maj.
QString majmin(const QString &label)
{
    if (label == u"N")
        return label;
    const qsizetype colon = label.indexOf(QLatin1Char(':'));
    const QString kind = label.mid(colon + 1);
    return label.left(colon) + (kind.startsWith(u"min") ? QStringLiteral(":min") : QStringLiteral(":maj"));
}

// The two recalls over 10 ms frames of the reference's span.
std::pair<double, double> recall(const std::vector<Segment> &ref, const std::vector<Segment> &est)
{
    const double end = ref.empty() ? 0 : ref.back().end;
    long frames = 0;
    long mm = 0;
    long sev = 0;
    // Frames sit at 5 ms, 15 ms, and so on, up to the end of the last reference span; a 1 s
    // reference gives 100 frames. Estimates past that end are ignored.
    for (double t = 0.005; t < end; t += 0.01) {
        const QString r = labelAt(ref, t);
        const QString e = labelAt(est, t);
        ++frames;
        // The majmin score compares reduced labels, and the sevenths score compares labels
        // exactly, so an estimate outside the vocabulary counts as wrong there.
        mm += majmin(r) == majmin(e);
        sev += r == e;
    }
    // An empty reference gives zero frames and scores 0 instead of dividing by zero.
    return {frames ? double(mm) / frames : 0, frames ? double(sev) / frames : 0};
}

double beatF(const std::vector<double> &ref, const std::vector<double> &estAll)
{
    // With no reference beats the song scores 0.
    if (ref.empty())
        return 0;
    std::vector<double> est;
    // Estimated beats more than 70 ms outside the reference's first and last beat are dropped, so
    // beats before or after the reference span cost no precision.
    for (double t : estAll)
        if (t >= ref.front() - 0.07 && t <= ref.back() + 0.07)
            est.push_back(t);
    std::vector<bool> used(est.size(), false);
    int hits = 0;
    // Greedy matching: each reference beat takes the first unused estimate within 70 ms, not the
    // nearest one, and each estimate is matched at most once.
    for (double r : ref) {
        for (size_t i = 0; i < est.size(); ++i) {
            if (!used[i] && std::abs(est[i] - r) <= 0.07) {
                used[i] = true;
                ++hits;
                break;
            }
        }
    }
    const double p = est.empty() ? 0 : double(hits) / est.size();
    const double r = double(hits) / ref.size();
    // The F-measure is the harmonic mean of precision and recall; for example, 10 reference beats,
    // 12 estimates and 9 hits give p = 0.75, r = 0.9 and F ≈ 0.818.
    return p + r > 0 ? 2 * p * r / (p + r) : 0;
}

// The reference chords in order as an untimed sequence; key: its chord fields.
PlySequence untimedFromLab(const std::vector<Segment> &ref, const ChordMapper &mapper,
                           std::map<std::tuple<char, int, int>, QString> &labelOf)
{
    // Maps MIREX suffixes to chord-symbol suffixes; value() returns an empty string for any other
    // suffix, so such a chord is read as plain major.
    static const QHash<QString, QString> kinds = {{QStringLiteral("maj"), QString()},
                                                  {QStringLiteral("min"), QStringLiteral("m")},
                                                  {QStringLiteral("7"), QStringLiteral("7")},
                                                  {QStringLiteral("maj7"), QStringLiteral("maj7")},
                                                  {QStringLiteral("min7"), QStringLiteral("m7")}};
    PlySequence seq;
    for (const Segment &s : ref) {
        if (s.label == u"N")
            continue;
        const qsizetype colon = s.label.indexOf(QLatin1Char(':'));
        const auto sym = parseChordSymbol(s.label.left(colon) + kinds.value(s.label.mid(colon + 1)));
        // Labels that do not parse, or that the library cannot map to a type, are left out of the
        // sequence, so the fitting sees fewer chords than the reference has.
        if (!sym.symbol)
            continue;
        const auto m = mapper.map(*sym.symbol);
        if (!m)
            continue;
        PlyChord c;
        c.letter = sym.symbol->letter;
        c.accidental = sym.symbol->accidental;
        c.type = m->type;
        // Every chord gets the same 4 beats because only the order matters here; the fitting
        // decides the timing.
        c.beats = 4;
        seq.chords.push_back(c);
        // Maps the chord's fields back to its reference label so fitted chords can be scored; when
        // two labels give the same fields, the later one wins.
        labelOf[{c.letter, c.accidental, c.type}] = s.label;
    }
    return seq;
}

std::vector<Segment> segmentsOf(const PlySequence &seq, const std::map<std::tuple<char, int, int>, QString> &labelOf)
{
    std::vector<Segment> out;
    // The loop reads times[i + 1], so it relies on replayTimes returning one boundary more than
    // there are chords; times are in ms and are turned into seconds.
    const std::vector<long long> times = replayTimes(seq);
    for (size_t i = 0; i < seq.chords.size(); ++i) {
        const PlyChord &c = seq.chords[i];
        const auto it = labelOf.find({c.letter, c.accidental, c.type});
        // A fitted chord with no known label becomes "X", which scores as a mismatch.
        out.push_back({times[i] / 1000.0, times[i + 1] / 1000.0, it == labelOf.end() ? QStringLiteral("X") : it->second});
    }
    return out;
}

// The model's parameters; BENCH_LISTEN_PARAMS="kt kb nb sevenths stay [quiet decay [offbar unused [bassfifth bassthird]]]" overrides them (for tuning).
ChordModel benchModel()
{
    ChordModelParams p;
    // Fewer than five values keep every default. Seven values add quiet and decay, nine add
    // offbar, and eleven add the two bass weights; value 8 is read into nothing, and a count
    // between the thresholds ignores the extra values.
    const QStringList v = qEnvironmentVariable("BENCH_LISTEN_PARAMS").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (v.size() >= 5) {
        p.kappaTreble = v[0].toFloat();
        p.kappaBass = v[1].toFloat();
        p.noChordBias = v[2].toFloat();
        p.seventhWeight = v[3].toFloat();
        p.stay = v[4].toFloat();
        if (v.size() >= 7) {
            p.quietShare = v[5].toFloat();
            p.harmonicDecay = v[6].toFloat();
        }
        if (v.size() >= 9) {
            p.offBarCost = v[7].toFloat();
        }
        if (v.size() >= 11) {
            p.bassFifth = v[9].toFloat();
            p.bassThird = v[10].toFloat();
        }
    }
    return ChordModel(p);
}

// The beat-long frames of a song with the reference chord at each frame's
// middle, a line each, appended to path (for fitting the model's parameters):
// song start end label energy loud treble×12 bass×12
void writeFrames(const QString &path, const QString &song, const ListenFeatures &f, const std::vector<Segment> &ref)
{
    QFile out(path);
    // Opened for appending, so every song of the run, and of earlier runs, collects in the same
    // file.
    if (!out.open(QIODevice::Append | QIODevice::Text))
        return;
    QTextStream s(&out);
    // Reads frameTimes[j + 1], so it relies on there being one frame boundary more than beat
    // frames.
    for (size_t j = 0; j < f.beatFrames.size(); ++j) {
        const double a = f.frameTimes[j];
        const double b = f.frameTimes[j + 1];
        const ChromaFrame &c = f.beatFrames[j];
        // The reference chord is taken at the frame's midpoint.
        s << song << ' ' << a << ' ' << b << ' ' << labelAt(ref, (a + b) / 2) << ' ' << c.energy << ' ' << f.loud;
        for (float v : c.treble)
            s << ' ' << v;
        for (float v : c.bass)
            s << ' ' << v;
        s << '\n';
    }
}

int one(const QString &path)
{
    QElapsedTimer clock;
    clock.start();
    const ListenFeatures f = listenFile(path);
    const Recognition r = recognize(f);
    // The time covers both decoding and recognition with the default model; BENCH_LISTEN_PARAMS
    // has no effect here.
    const double seconds = clock.elapsed() / 1000.0;
    std::printf("%s: %.1f min of music, %.2f s (%.3f s per minute), %zu chord spans, peak memory %.1f MB\n",
                qPrintable(path), f.duration / 60, seconds, seconds / (f.duration / 60), r.spans.size(),
                peakRssKb() / 1024.0);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // "--one" needs exactly one path after it; any other argument count other than a single
    // SONGDIR is a usage error.
    if (args.size() == 3 && args[1] == u"--one")
        return one(args[2]);
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: bench_listen SONGDIR | --one RECORDING\n");
        return 2;
    }
    QFile names(QStringLiteral(VIRSALON_DATA_DIR "/cnamshrt.crd"));
    if (!names.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no chord names in %s\n", VIRSALON_DATA_DIR);
        return 1;
    }
    // The same name list feeds both the mapper and the fitting plan.
    const QStringList shortNames = parseNameList(names.readAll());
    const ChordMapper mapper(shortNames);

    const QDir dir(args[1]);
    const QStringList labs = dir.entryList({QStringLiteral("*.lab")}, QDir::Files, QDir::Name);
    if (labs.isEmpty()) {
        std::fprintf(stderr, "no songs in %s (tools/make_test_songs.py %s renders them)\n", qPrintable(args[1]),
                     qPrintable(args[1]));
        return 1;
    }
    std::printf("%-18s %6s %8s %8s %8s %8s %8s %8s\n", "song", "min", "majmin", "sevenths", "beat F", "fit mm",
                "s/min", "tempo");
    double sumMm = 0, sumSev = 0, sumBeat = 0, sumFit = 0, minMm = 1, minFit = 1, music = 0, spent = 0;
    int songs = 0;
    for (const QString &lab : labs) {
        const QString stem = lab.chopped(4);
        QString audio;
        // Any file with the song's stem and an extension other than the three listed counts as
        // audio; if several match, the last one listed is used.
        for (const QString &e : dir.entryList({stem + QStringLiteral(".*")}, QDir::Files))
            if (!e.endsWith(u".lab") && !e.endsWith(u".beats") && !e.endsWith(u".ply"))
                audio = dir.filePath(e);
        // A .lab without audio is skipped silently and counts in no mean.
        if (audio.isEmpty())
            continue;
        const std::vector<Segment> ref = readLab(dir.filePath(lab));
        const std::vector<double> refBeats = readBeats(dir.filePath(stem + QStringLiteral(".beats")));
        // A song whose decoding or recognition throws AppError is reported and left out of every
        // mean and minimum.
        try {
            QElapsedTimer clock;
            clock.start();
            const ListenFeatures f = listenFile(audio);
            const Recognition r = recognize(f, benchModel());
            // The clock stops before scoring and fitting, so s/min covers decoding plus
            // recognition only.
            const double seconds = clock.elapsed() / 1000.0;
            std::vector<Segment> est;
            for (const ChordSpan &s : r.spans)
                est.push_back({s.start, s.end, mirexLabel(s.label)});
            const auto [mm, sev] = recall(ref, est);
            const double bf = beatF(refBeats, r.beats);

            std::map<std::tuple<char, int, int>, QString> labelOf;
            const PlySequence untimed = untimedFromLab(ref, mapper, labelOf);
            const FitPlan plan = planFitting(untimed, shortNames);
            // benchModel() is built anew for each call but from the same environment, so
            // recognition and fitting use identical parameters.
            const PlySequence fitted = fittedSequence(untimed, plan, fitChords(f, plan.chords, benchModel()));
            const auto [fitMm, fitSev] = recall(ref, segmentsOf(fitted, labelOf));
            Q_UNUSED(fitSev);

            if (qEnvironmentVariableIsSet("BENCH_LISTEN_FRAMES"))
                writeFrames(qEnvironmentVariable("BENCH_LISTEN_FRAMES"), stem, f, ref);
            if (qEnvironmentVariableIsSet("BENCH_LISTEN_DUMP")) {
                for (const Segment &x : ref)
                    std::printf("  ref %7.2f %7.2f %s\n", x.start, x.end, qPrintable(x.label));
                for (const Segment &x : est)
                    std::printf("  est %7.2f %7.2f %s\n", x.start, x.end, qPrintable(x.label));
                for (const Segment &x : segmentsOf(fitted, labelOf))
                    std::printf("  fit %7.2f %7.2f %s\n", x.start, x.end, qPrintable(x.label));
            }
            std::printf("%-18s %6.2f %8.3f %8.3f %8.3f %8.3f %8.3f %8.1f\n", qPrintable(stem), f.duration / 60, mm,
                        sev, bf, fitMm, seconds / (f.duration / 60), 60.0 / r.period);
            sumMm += mm;
            sumSev += sev;
            sumBeat += bf;
            sumFit += fitMm;
            // Both minima start at 1, the highest possible recall, so the first song sets them.
            minMm = std::min(minMm, mm);
            minFit = std::min(minFit, fitMm);
            music += f.duration / 60;
            spent += seconds;
            ++songs;
        } catch (const AppError &e) {
            std::printf("%-18s failed: %s\n", qPrintable(stem), qPrintable(e.message()));
        }
    }
    // With no song scored, the run fails instead of dividing the sums by zero.
    if (songs == 0)
        return 1;
    std::printf("\nmean over %d songs: majmin %.3f (target >= 0.90; lowest %.3f, target >= 0.75), "
                "sevenths %.3f (target >= 0.75), beat F %.3f\n",
                songs, sumMm / songs, minMm, sumSev / songs, sumBeat / songs);
    std::printf("fitting, right chords in order: majmin mean %.3f, lowest %.3f (target >= 0.97)\n", sumFit / songs,
                minFit);
    // Total seconds over total minutes weights songs by length; it is not the mean of the per-song
    // figures.
    std::printf("speed: %.3f s per minute of music, decoding included (target <= 2)\n", spent / music);
    std::printf("peak memory of this run: %.1f MB\n", peakRssKb() / 1024.0);
    return 0;
}

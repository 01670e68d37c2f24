#!/usr/bin/env python3
"""Renders test songs for the chord and beat recognition.

Each song is written as General MIDI with a tiny MIDI writer of our own,
rendered with FluidSynth and a General MIDI soundfont from Debian
(fluid-soundfont-gm), then noise and reverb are added with sox and the result
is encoded (OGG, MP3, FLAC or WAV). Beside every recording:

  NAME.lab    the chords, "start end label" a line, labels as MIREX writes them
              (C:maj, A:min7, G:7, F:maj7, N), times in seconds
  NAME.beats  the beat times, one a line, seconds

  tools/make_test_songs.py OUTDIR [--short] [--only NAME ...]
  tools/make_test_songs.py OUTDIR --varied N [--seed S]

--short renders the short versions the unit tests keep (a few bars each).
--varied renders N songs made up at random from common progressions in every
key, with other instruments, tempos, meters and mixes than the fixed songs:
songs the recogniser was never tuned on (the seed makes them again).
Needs: fluidsynth, sox, ffmpeg, /usr/share/sounds/sf2/FluidR3_GM.sf2.
"""
import argparse
import os
import random
import struct
import subprocess
import sys
import tempfile

SOUNDFONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
RATE = 22050
TPQ = 480  # ticks per beat
LEAD = 0.5  # seconds of silence before the first beat

NOTE = {"C": 0, "C#": 1, "Db": 1, "D": 2, "Eb": 3, "D#": 3, "E": 4, "F": 5, "F#": 6, "Gb": 6, "G": 7,
        "Ab": 8, "G#": 8, "A": 9, "Bb": 10, "A#": 10, "B": 11}
KIND = {"maj": [0, 4, 7], "min": [0, 3, 7], "7": [0, 4, 7, 10], "maj7": [0, 4, 7, 11], "min7": [0, 3, 7, 10]}
# Guitar voicings: intervals above the lowest root, six strings.
GUITAR = {"maj": [0, 7, 12, 16, 19, 24], "min": [0, 7, 12, 15, 19, 24], "7": [0, 7, 10, 16, 19, 24],
          "maj7": [0, 7, 11, 16, 19, 23], "min7": [0, 7, 10, 15, 19, 24]}


def parse_chord(label):
    if label == "N":
        return None, None
    root, kind = label.split(":")
    return NOTE[root], kind


# ---- a tiny MIDI writer ------------------------------------------------------

def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


class Track:
    def __init__(self):
        self.events = []  # (tick, order, bytes)

    def add(self, tick, data, order=1):
        self.events.append((max(0, int(round(tick))), order, bytes(data)))

    def note(self, ch, tick, dur, pitch, vel):
        pitch = max(0, min(127, pitch))
        vel = max(1, min(127, vel))
        self.add(tick, [0x90 | ch, pitch, vel], 1)
        self.add(tick + max(1, dur), [0x80 | ch, pitch, 0], 0)

    def program(self, ch, prog):
        self.add(0, [0xC0 | ch, prog], 0)

    def control(self, ch, cc, value):
        self.add(0, [0xB0 | ch, cc, value], 0)

    def tempo(self, bpm):
        us = int(round(60_000_000 / bpm))
        self.add(0, [0xFF, 0x51, 0x03, (us >> 16) & 0xFF, (us >> 8) & 0xFF, us & 0xFF], 0)

    def bytes(self):
        out = bytearray()
        last = 0
        for tick, _, data in sorted(self.events, key=lambda e: (e[0], e[1])):
            out += vlq(tick - last) + data
            last = tick
        out += vlq(0) + bytes([0xFF, 0x2F, 0x00])
        return b"MTrk" + struct.pack(">I", len(out)) + bytes(out)


def write_midi(path, track):
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, TPQ))
        f.write(track.bytes())


# ---- the songs -----------------------------------------------------------------

SONGS = [
    # name, bpm, beats per bar, swing, intro bars, chords (label, bars), parts, noise, reverb, format
    dict(name="pop-120", bpm=120, meter=4, swing=False, intro=1,
         chords=[("C:maj", 1), ("G:maj", 1), ("A:min", 1), ("F:maj", 1)] * 4,
         parts="guitar bass drums", noise=0.0, reverb=0, fmt="ogg"),
    dict(name="jazz-96", bpm=96, meter=4, swing=True, intro=0,
         chords=[("D:min7", 1), ("G:7", 1), ("C:maj7", 2), ("E:min7", 1), ("A:7", 1), ("D:min7", 1), ("G:7", 1)] * 2,
         parts="piano bass drums", noise=0.0, reverb=30, fmt="mp3"),
    dict(name="waltz-84", bpm=84, meter=3, swing=False, intro=2,
         chords=[("G:maj", 2), ("E:min", 2), ("C:maj", 2), ("D:7", 2)] * 3,
         parts="guitar bass melody", noise=0.003, reverb=0, fmt="ogg"),
    dict(name="ballad-70", bpm=70, meter=4, swing=False, intro=1,
         chords=[("A:maj", 1), ("F#:min", 1), ("D:maj", 1), ("E:maj", 1), ("A:maj7", 1), ("D:maj7", 1),
                 ("B:min7", 1), ("E:7", 1)] * 2,
         parts="piano guitar bass melody", noise=0.0, reverb=50, fmt="flac"),
    dict(name="rock-150", bpm=150, meter=4, swing=False, intro=2,
         chords=[("E:maj", 2), ("A:maj", 2), ("B:maj", 2), ("A:maj", 2), ("C#:min", 2), ("A:maj", 1), ("B:maj", 1)] * 2,
         parts="guitar bass drums", noise=0.01, reverb=0, fmt="mp3"),
    dict(name="blues-108", bpm=108, meter=4, swing=True, intro=1,
         chords=[("A:7", 4), ("D:7", 2), ("A:7", 2), ("E:7", 1), ("D:7", 1), ("A:7", 1), ("E:7", 1)],
         parts="guitar bass drums piano", noise=0.0, reverb=20, fmt="ogg"),
    dict(name="minor-132", bpm=132, meter=4, swing=False, intro=1,
         chords=[("A:min", 2), ("F:maj", 2), ("C:maj", 2), ("G:maj", 2), ("D:min", 2), ("E:7", 2)] * 2,
         parts="guitar bass drums melody", noise=0.005, reverb=25, fmt="wav"),
    dict(name="folk-102", bpm=102, meter=3, swing=False, intro=1,
         chords=[("D:maj", 2), ("G:maj", 1), ("D:maj", 1), ("B:min", 2), ("A:7", 2), ("G:maj", 2),
                 ("F#:min7", 1), ("E:min7", 1)] * 2,
         parts="guitar bass drums", noise=0.0, reverb=40, fmt="mp3"),
    dict(name="soul-88", bpm=88, meter=4, swing=True, intro=2,
         chords=[("F:maj7", 1), ("Bb:maj7", 1), ("G:min7", 1), ("C:7", 1), ("A:min7", 1), ("D:min7", 1),
                 ("G:min7", 1), ("C:7", 1)] * 2,
         parts="piano guitar bass drums melody", noise=0.004, reverb=30, fmt="ogg"),
    dict(name="country-144", bpm=144, meter=4, swing=False, intro=1,
         chords=[("G:maj", 2), ("C:maj", 2), ("G:maj", 2), ("D:7", 2), ("E:min", 2), ("C:maj", 2),
                 ("D:maj", 2), ("G:maj", 2)],
         parts="guitar bass drums", noise=0.0, reverb=10, fmt="flac"),
]

# Progressions for made-up songs: (semitones above the key, kind) per chord.
PROGRESSIONS = [
    [(0, "maj"), (7, "maj"), (9, "min"), (5, "maj")],
    [(0, "maj"), (9, "min"), (5, "maj"), (7, "maj")],
    [(9, "min"), (5, "maj"), (0, "maj"), (7, "maj")],
    [(0, "maj"), (5, "maj"), (0, "maj"), (7, "7")],
    [(2, "min7"), (7, "7"), (0, "maj7"), (0, "maj7")],
    [(0, "maj7"), (9, "min7"), (2, "min7"), (7, "7")],
    [(0, "maj7"), (5, "maj7"), (4, "min7"), (9, "min7")],
    [(4, "min7"), (9, "7"), (2, "min7"), (7, "7")],
    [(0, "7"), (5, "7"), (0, "7"), (7, "7")],
    [(9, "min"), (2, "min"), (4, "7"), (9, "min")],
    [(9, "min"), (7, "maj"), (5, "maj"), (4, "maj")],
    [(0, "maj"), (4, "min"), (5, "maj"), (2, "7"), (7, "maj")],
    [(2, "min"), (7, "7"), (0, "maj"), (5, "maj7")],
    [(9, "min7"), (2, "7"), (7, "maj7"), (0, "maj7")],
]
NAMES = ["C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"]
GUITARS = [24, 25, 26, 27]  # nylon, steel, jazz, clean electric
PIANOS = [0, 1, 2, 4, 5]    # grand, bright, electric grand, two electric pianos
MELODIES = [56, 65, 71, 73, 80]  # trumpet, alto sax, clarinet, flute, square lead


def varied_songs(count, seed):
    rng = random.Random(seed)
    songs = []
    for i in range(count):
        key = rng.randrange(12)
        prog = rng.choice(PROGRESSIONS)
        bars = rng.choice([1, 1, 2])
        chords = [("%s:%s" % (NAMES[(key + step) % 12], kind), bars) for step, kind in prog]
        harmony = rng.choice(["guitar", "piano", "guitar piano"])
        parts = [harmony]
        if rng.random() < 0.85:
            parts.append("bass")
        if rng.random() < 0.7:
            parts.append("drums")
        if rng.random() < 0.4:
            parts.append("melody")
        bpm = rng.randrange(70, 151)
        songs.append(dict(name="varied-%02d-%d" % (i + 1, bpm), bpm=bpm, meter=rng.choice([4, 4, 4, 3]),
                          swing=rng.random() < 0.3, intro=rng.choice([0, 1, 1, 2]),
                          chords=chords * rng.choice([2, 3]), parts=" ".join(parts),
                          noise=rng.choice([0.0, 0.0, 0.003, 0.008]), reverb=rng.choice([0, 10, 25, 40, 60]),
                          fmt=rng.choice(["ogg", "mp3", "flac", "wav", "m4a"]),
                          guitar=rng.choice(GUITARS), piano=rng.choice(PIANOS), lead=rng.choice(MELODIES)))
    return songs


SHORT = {"pop-120": 6, "waltz-84": 6, "jazz-96": 6}  # bars kept in the short versions


def scale_of(chords):
    """A major scale that fits the song's chords (its pitch classes)."""
    best, best_hits = 0, -1
    for key in range(12):
        major = {(key + i) % 12 for i in (0, 2, 4, 5, 7, 9, 11)}
        hits = 0
        for label, bars in chords:
            r, k = parse_chord(label)
            if r is not None:
                hits += sum(((r + i) % 12) in major for i in KIND[k]) * bars
        if hits > best_hits:
            best, best_hits = key, hits
    return sorted((best + i) % 12 for i in (0, 2, 4, 5, 7, 9, 11))


def build(song, rng, short=False):
    bpm, meter = song["bpm"], song["meter"]
    sec_per_beat = 60.0 / bpm
    chords = list(song["chords"])
    intro = song["intro"]
    if short:
        keep = SHORT[song["name"]]
        out, bars = [], 0
        for label, n in chords:
            if bars >= keep:
                break
            n = min(n, keep - bars)
            out.append((label, n))
            bars += n
        chords = out
        intro = min(intro, 1)
    parts = song["parts"].split()
    tr = Track()
    tr.tempo(bpm)
    lead_ticks = LEAD / sec_per_beat * TPQ
    # channels: 0 guitar, 1 bass, 2 piano, 3 melody, 9 drums
    tr.program(0, song.get("guitar", 25))   # steel-string guitar
    tr.program(1, 33)   # finger bass
    tr.program(2, song.get("piano", 0))    # grand piano
    tr.program(3, song.get("lead", 73 if "ballad" in song["name"] or "waltz" in song["name"] else 65))  # flute / alto sax
    tr.control(3, 7, 80)
    tr.control(0, 7, 100)
    tr.control(2, 7, 90)

    def tick_of(beat, frac=0.0):
        """Ticks of a beat position, with swing on the off-beat eighth."""
        if song["swing"] and abs(frac - 0.5) < 1e-6:
            frac = 2.0 / 3.0
        return lead_ticks + (beat + frac) * TPQ

    total_bars = intro + sum(n for _, n in chords)
    total_beats = total_bars * meter
    # drums through the whole song (the intro too)
    if "drums" in parts:
        for b in range(total_beats):
            pos = b % meter
            if pos == 0 or (meter == 4 and pos == 2):
                tr.note(9, tick_of(b), TPQ // 4, 36, 100 + rng.randint(-8, 8))
            if (meter == 4 and pos in (1, 3)) or (meter == 3 and pos in (1, 2)):
                tr.note(9, tick_of(b), TPQ // 4, 38, 85 + rng.randint(-8, 8))
            for frac in (0.0, 0.5):
                tr.note(9, tick_of(b, frac), TPQ // 8, 42, 60 + rng.randint(-10, 10))
    elif intro:
        for b in range(intro * meter):  # a count-in on sticks when there are no drums
            tr.note(9, tick_of(b), TPQ // 4, 37, 90)

    scale = scale_of(chords)
    lab = []
    beat = intro * meter
    if intro:
        lab.append((0.0, LEAD + beat * sec_per_beat, "N"))
    melody_pitch = 72
    for ci, (label, bars) in enumerate(chords):
        root, kind = parse_chord(label)
        start_beat = beat
        n_beats = bars * meter
        t0 = LEAD + start_beat * sec_per_beat
        t1 = LEAD + (start_beat + n_beats) * sec_per_beat
        if lab and lab[-1][2] == label:
            lab[-1] = (lab[-1][0], t1, label)
        else:
            lab.append((0.0 if not lab else t0, t1, label))
        low = 40 + ((root - 40) % 12)  # the lowest root from E2 up
        voicing = [low + i for i in GUITAR[kind]]
        tones = [(root + i) % 12 for i in KIND[kind]]
        next_root = parse_chord(chords[ci + 1][0])[0] if ci + 1 < len(chords) else root
        for b in range(n_beats):
            pos = b % meter
            gb = start_beat + b
            if "guitar" in parts:
                # down strums on the beats, up strums on some off-beats
                vel = 90 if pos == 0 else 72
                for s, p in enumerate(voicing):
                    tr.note(0, tick_of(gb) + s * 8, int(TPQ * 0.95), p, vel + rng.randint(-6, 6))
                if meter == 4 and pos in (1, 3) or meter == 3 and pos == 2:
                    for s, p in enumerate(reversed(voicing[2:])):
                        tr.note(0, tick_of(gb, 0.5) + s * 8, TPQ // 2 - 10, p, 60 + rng.randint(-6, 6))
            if "bass" in parts:
                bass_root = 36 + ((root - 36) % 12)
                if pos == 0:
                    tr.note(1, tick_of(gb), int(TPQ * 0.9), bass_root, 100)
                elif meter == 4 and pos == 2:
                    tr.note(1, tick_of(gb), int(TPQ * 0.9), bass_root + 7, 90)
                elif b == n_beats - 1 and next_root != root:
                    # a passing note a semitone from the next root
                    target = 36 + ((next_root - 36) % 12)
                    tr.note(1, tick_of(gb), int(TPQ * 0.8), target - 1 if rng.random() < 0.5 else target + 1, 80)
                elif meter == 3:
                    tr.note(1, tick_of(gb), int(TPQ * 0.8), bass_root + 7, 80)
            if "piano" in parts:
                if pos == 0:
                    base = 60 + ((root - 60) % 12) - (12 if root >= 7 else 0)
                    for i in KIND[kind]:
                        tr.note(2, tick_of(gb), int(TPQ * (meter - 0.2)), base + i, 70)
                    tr.note(2, tick_of(gb), int(TPQ * (meter - 0.2)), base - 12, 60)
                elif pos == meter - 1 and rng.random() < 0.5:
                    # a passing arpeggio
                    tr.note(2, tick_of(gb, 0.5), TPQ // 2, 60 + ((root + KIND[kind][-1] - 60) % 12), 50)
            if "melody" in parts:
                # chord tones on strong beats, scale steps (passing tones) between
                for frac in (0.0, 0.5):
                    if frac == 0.0 and pos == 0:
                        pcs = tones
                    else:
                        pcs = scale
                    if rng.random() < 0.25:
                        continue
                    cands = [p for p in range(melody_pitch - 4, melody_pitch + 5) if p % 12 in pcs]
                    if not cands:
                        continue
                    melody_pitch = rng.choice(cands)
                    melody_pitch = max(67, min(84, melody_pitch))
                    tr.note(3, tick_of(gb, frac), TPQ // 2 - 20, melody_pitch, 75 + rng.randint(-8, 8))
        beat += n_beats
    end_time = LEAD + beat * sec_per_beat
    lab.append((end_time, end_time + 2.0, "N"))
    beats = [LEAD + b * sec_per_beat for b in range(total_beats)]
    return tr, lab, beats, end_time + 2.0


def run(cmd):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def render(song, outdir, short=False):
    rng = random.Random(song["name"])
    track, lab, beats, length = build(song, rng, short)
    name = song["name"] + ("-short" if short else "")
    fmt = "ogg" if short else song["fmt"]
    with tempfile.TemporaryDirectory() as tmp:
        mid = os.path.join(tmp, "song.mid")
        write_midi(mid, track)
        dry = os.path.join(tmp, "dry.wav")
        run(["fluidsynth", "-ni", "-q", "-g", "0.5", "-r", str(RATE), "-F", dry, SOUNDFONT, mid])
        wet = os.path.join(tmp, "wet.wav")
        effects = ["trim", "0", "%.3f" % length]
        if song["reverb"]:
            effects += ["reverb", str(song["reverb"])]
        run(["sox", dry, wet] + effects + ["norm", "-3"])
        mixed = wet
        if song["noise"] > 0:
            noise = os.path.join(tmp, "noise.wav")
            run(["sox", "-n", "-r", str(RATE), "-c", "2", noise, "synth", "%.3f" % length, "pinknoise",
                 "vol", str(song["noise"] * 10)])
            mixed = os.path.join(tmp, "mixed.wav")
            run(["sox", "-m", wet, noise, mixed, "norm", "-3"])
        out = os.path.join(outdir, name + "." + fmt)
        if fmt == "mp3":
            run(["ffmpeg", "-y", "-v", "quiet", "-i", mixed, "-c:a", "libmp3lame", "-b:a", "96k", out])
        elif fmt == "ogg":
            quality = "-1" if short else "2"
            run(["ffmpeg", "-y", "-v", "quiet", "-i", mixed, "-ac", "1" if short else "2", "-ar",
                 "16000" if short else str(RATE), "-c:a", "libvorbis", "-q:a", quality, out])
        elif fmt == "m4a":
            run(["ffmpeg", "-y", "-v", "quiet", "-i", mixed, "-c:a", "aac", "-b:a", "96k", out])
        elif fmt == "flac":
            run(["sox", mixed, out])
        else:
            run(["sox", mixed, "-b", "16", out])
    with open(os.path.join(outdir, name + ".lab"), "w") as f:
        for a, b, label in lab:
            f.write("%.3f %.3f %s\n" % (a, b, label))
    with open(os.path.join(outdir, name + ".beats"), "w") as f:
        for t in beats:
            if t < length - 2.0:
                f.write("%.3f\n" % t)
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("outdir")
    ap.add_argument("--short", action="store_true", help="the short versions kept for the unit tests")
    ap.add_argument("--only", nargs="*", help="songs to render")
    ap.add_argument("--varied", type=int, default=0, metavar="N", help="N made-up songs instead of the fixed ones")
    ap.add_argument("--seed", type=int, default=2026, help="the seed of the made-up songs")
    args = ap.parse_args()
    os.makedirs(args.outdir, exist_ok=True)
    for song in (varied_songs(args.varied, args.seed) if args.varied else SONGS):
        if args.only and song["name"] not in args.only:
            continue
        if args.short and song["name"] not in SHORT:
            continue
        print(render(song, args.outdir, args.short))


if __name__ == "__main__":
    sys.exit(main())

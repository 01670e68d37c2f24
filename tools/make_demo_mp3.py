#!/usr/bin/env python3
"""Writes the demo recording that plays along with a chord sequence.

    make_demo_mp3.py SEQUENCE.ply SHAPES.crd OUTPUT.mp3

The recording starts where the player sends Play, at the end of the count-in:
a soft click on every beat of the lead-in (the sequence's first-chord delay),
then each chord of the sequence strummed on each of its beats, for exactly the
hold time the player gives it (interval x beats + extra time). The notes are
those of the chord's fingering in the shape file (the variant slot the line
names, or the chord's first present slot), moved to the line's root the way
the program moves them, on a guitar in standard tuning. Plucked strings are
made by the Karplus-Strong method; Debian's ffmpeg (libmp3lame) encodes the
result as a small mono MP3.

Only the Python standard library is needed, besides the ffmpeg program.
"""

import random
import struct
import subprocess
import sys
from pathlib import Path

RATE = 22050
MAX_BYTES = 260 * 1024
# Open strings 1 (thinnest) to 6 as MIDI note numbers: E4 B3 G3 D3 A2 E2.
OPEN_STRINGS = [64, 59, 55, 50, 45, 40]
NOTES = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 10, "H": 11}
ACCIDENTALS = {"+": 2, "#": 1, "P": 0, "b": -1, "-": -2}


class SequenceError(Exception):
    pass


# ----------------------------------------------------------------- sequence

def sequence_lines(data: bytes):
    """Lines end at CR (an LF right after it belongs to the end); Ctrl-Z ends the file.
    Only the first 11 characters of a line count."""
    data = data.split(b"\x1a", 1)[0]
    lines, pos = [], 0
    while pos < len(data):
        cr = data.find(b"\r", pos)
        if cr < 0:
            lines.append(data[pos:])
            break
        lines.append(data[pos:cr])
        pos = cr + 1
        if data[pos:pos + 1] == b"\n":
            pos += 1
    return [line[:11].decode("latin-1") for line in lines]


def integer(text: str, where: str) -> int:
    stripped = text.lstrip(" ")
    body = stripped[1:] if stripped[:1] in "+-" else stripped
    if not body.isdigit() or not body.isascii():
        raise SequenceError(f"{where}: '{text}' is not a valid integer value")
    return int(stripped)


def insert(line: str, pos: int, text: str) -> str:
    pos = max(1, min(pos, len(line) + 1))
    return (line[:pos - 1] + text + line[pos - 1:])[:11]


def normalise(line: str) -> str:
    def at(p):
        return line[p - 1] if len(line) >= p else ""
    if at(2) not in ("#", "+", "-", "P", "b"):
        line = insert(line, 2, "P")
    if at(6) in (" ", "R"):
        line = insert(line, 6, "1")
    if at(7) != "R":
        line = insert(line, 7, "R")
    return line[:-1] + "0" * (12 - len(line))


def read_sequence(data: bytes):
    lines = sequence_lines(data)
    if len(lines) < 3:
        raise SequenceError("the header needs three lines")
    interval = integer(lines[0], "line 1")
    first_delay = integer(lines[1], "line 2")
    chords = []
    for number, raw in enumerate(lines[3:], start=4):
        line = normalise(raw)
        where = f"line {number} ({raw!r})"
        chords.append({
            "shift": NOTES.get(line[0], 0) + ACCIDENTALS.get(line[1], 0),
            "type": integer(line[2:4], where),
            "variant": integer(line[4], where),
            "beats": integer(line[5], where),
            "extra": integer(line[7:11], where),
        })
    return interval, first_delay, chords


# ----------------------------------------------------------------- shapes

def chord_notes(shapes: bytes, chord_type: int, variant: int, shift: int):
    """MIDI notes of a fingering moved to the root: the base fret moves by the
    shift, wrapped once into 0..11; the string offsets count from it."""
    first = 8 * (chord_type - 1) + 1
    slots = []
    for r in range(8):
        record = shapes[16 * (first + r):16 * (first + r) + 16]
        slots.append(record if len(record) == 16 and record[15] else None)
    record = slots[variant - 1] if 1 <= variant <= 8 and slots[variant - 1] else next(
        (s for s in slots if s), None)
    if record is None:
        raise SequenceError(f"chord type {chord_type} has no shape in the shape file")
    base = record[0] + shift
    if base >= 12:
        base -= 12
    elif base < 0:
        base += 12
    return [OPEN_STRINGS[s] + base + record[1 + s] for s in range(6) if record[1 + s] <= 15]


# ----------------------------------------------------------------- sound

def pluck(out, start, midi, length, gain, rng):
    """A plucked string (Karplus-Strong) added to out from sample start."""
    freq = 440.0 * 2 ** ((midi - 69) / 12)
    period = max(2, round(RATE / freq))
    ring = [rng.uniform(-1.0, 1.0) for _ in range(period)]
    damping = 0.996 if midi < 60 else 0.993
    end = min(len(out), start + length)
    fade = min(400, length // 4)
    i = 0
    for n in range(start, end):
        j = i % period
        k = (j + 1) % period
        value = ring[j]
        ring[j] = damping * 0.5 * (value + ring[k])
        left = end - n
        out[n] += gain * value * (left / fade if left < fade else 1.0)
        i += 1


def click(out, start, gain):
    for n in range(min(300, len(out) - start)):
        out[start + n] += gain * (1 - n / 300) * (1 if (n // 11) % 2 else -1)


def render(interval, first_delay, chords, shapes, seed=1):
    rng = random.Random(seed)
    beat = max(interval, 1)
    total_ms = first_delay + sum(interval * c["beats"] + c["extra"] for c in chords) + 2500
    out = [0.0] * (total_ms * RATE // 1000 + 1)

    # The lead-in: a click on each beat until the first chord.
    t = 0
    while t < first_delay:
        click(out, t * RATE // 1000, 0.25)
        t += beat

    t = first_delay
    for chord in chords:
        hold = interval * chord["beats"] + chord["extra"]
        notes = chord_notes(shapes, chord["type"], chord["variant"], chord["shift"])
        strums = [t + j * beat for j in range(max(1, chord["beats"]))] if hold > 0 else [t]
        for number, at in enumerate(strums):
            ends = strums[number + 1] if number + 1 < len(strums) else t + max(hold, 1500)
            length = (ends - at + 60) * RATE // 1000
            gain = 0.30 if number == 0 else 0.18
            # A down strum: the thick strings first, 12 ms apart.
            for k, midi in enumerate(sorted(notes)):
                pluck(out, (at + 12 * k) * RATE // 1000, midi, length, gain, rng)
        t += hold
    return out


def encode(samples, path: Path):
    peak = max(1e-9, max(abs(s) for s in samples))
    scale = 0.85 * 32767 / peak
    pcm = struct.pack(f"<{len(samples)}h", *(int(s * scale) for s in samples))
    seconds = len(samples) / RATE
    # The highest rate from the MPEG-2 list that keeps the file small enough.
    kbps = next((r for r in (64, 56, 48, 40, 32, 24, 16) if r * 1000 / 8 * seconds < MAX_BYTES), 8)
    subprocess.run(
        ["ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
         "-f", "s16le", "-ar", str(RATE), "-ac", "1", "-i", "pipe:0",
         "-c:a", "libmp3lame", "-b:a", f"{kbps}k", "-map_metadata", "-1", "-fflags", "+bitexact",
         "-flags:a", "+bitexact", str(path)],
        input=pcm, check=True)
    return kbps, seconds


def main(argv):
    if len(argv) != 4:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    sequence, shapes, output = Path(argv[1]), Path(argv[2]), Path(argv[3])
    try:
        interval, first_delay, chords = read_sequence(sequence.read_bytes())
        samples = render(interval, first_delay, chords, shapes.read_bytes())
    except (OSError, SequenceError) as e:
        print(f"{sequence}: {e}", file=sys.stderr)
        return 1
    kbps, seconds = encode(samples, output)
    size = output.stat().st_size
    print(f"{output}: {len(chords)} chords, {seconds:.1f} s, {kbps} kbit/s, {size} bytes")
    if size > 300 * 1024:
        print(f"{output}: larger than 300 KB", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

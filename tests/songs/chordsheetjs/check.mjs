// Reads every ChordPro export in a folder with ChordSheetJS, as chord-sheet
// apps built on it do, and checks for each export "x.cho" against the
// sequence "x.ply" it was made from:
//   - ChordSheetJS finds the sequence's chords, in order, once each (an
//     export with words: the markers number every chord it finds, and name
//     each chord line of the sequence once);
//   - no line is 256 bytes or longer (older readers keep a line in a buffer
//     of that size).
// The names of the chords are worked out here from the .ply and the chord
// library's short names, the way chord sheets write them (the program's H is
// "B", its B is "Bb", a double flat "♭♭"), not taken from the export.
//
//   node check.mjs WORK_DIR SHORT_NAMES_FILE EXPORTS_DIR
// WORK_DIR holds node_modules/chordsheetjs.
import { createRequire } from 'node:module';
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';

const [work, namesFile, dir] = process.argv.slice(2);
const require = createRequire(path.join(path.resolve(work), 'check.cjs'));
const ChordSheetJS = require('chordsheetjs');

const shortNames = readFileSync(namesFile, 'latin1').split(/\r\n|\r|\n/).map((n) => n.trim());
const steps = { '+': 2, '#': 1, P: 0, b: -1, '-': -2 };
const signs = { '-2': '♭♭', '-1': 'b', 0: '', 1: '#', 2: '##' };
const sounding = ['C', 'C#', 'D', 'Eb', 'E', 'F', 'F#', 'G', 'Ab', 'A', 'Bb', 'B'];

function rootName(letter, step) {
  if (letter === 'H') return 'B' + signs[step];
  if (letter === 'B') return step === 0 ? 'Bb' : step === -1 ? 'B♭♭' : sounding[(((10 + step) % 12) + 12) % 12];
  return letter + signs[step];
}

// The chords of a sequence file, as chord sheets name them.
function sequenceChords(ply) {
  const lines = ply.split(/\r\n|\r/).filter((l, i) => i >= 3 && l.length > 0);
  return lines.map((line) => {
    const l = line[1] in steps ? line : line[0] + 'P' + line.slice(1);
    const type = parseInt(l.slice(2, 4), 10);
    const suffix = shortNames[type - 1] === 'maj' ? '' : shortNames[type - 1];
    return rootName(l[0], steps[l[1]]) + suffix;
  });
}

let passed = 0;
let failed = 0;
const files = readdirSync(dir).filter((f) => f.endsWith('.cho')).sort();
for (const file of files) {
  const text = readFileSync(path.join(dir, file), 'utf8');
  const problems = [];
  text.split('\n').forEach((line, i) => {
    if (Buffer.byteLength(line, 'utf8') >= 256) problems.push(`line ${i + 1} has ${Buffer.byteLength(line, 'utf8')} bytes`);
  });
  const song = new ChordSheetJS.ChordProParser().parse(text);
  const found = [];
  const expected = sequenceChords(readFileSync(path.join(dir, file.replace(/\.cho$/, '.ply')), 'latin1'));
  if (expected.length === 0) problems.push('the sequence has no chord');
  if (/^\{x_virsalon_at:/m.test(text)) {
    // An export that sings: the chords stand in the words as the sheet wrote
    // them, each after its marker; ChordSheetJS must find on each marked line
    // as many chords as the marker numbers, and the numbers must name every
    // chord line of the sequence once.
    let marker = null;
    const numbers = [];
    for (const line of song.lines) {
      const chords = [];
      for (const item of line.items) {
        if (item instanceof ChordSheetJS.Tag && item.name === 'x_virsalon_at') marker = item.value.split(' ');
        if (item instanceof ChordSheetJS.ChordLyricsPair && item.chords) chords.push(item.chords);
      }
      if (chords.length === 0) continue;
      if (marker === null || marker.length !== chords.length) {
        problems.push(`a line with ${chords.length} chords (${chords.join(' ')}) under the marker ${marker && marker.join(' ')}`);
        break;
      }
      for (const word of marker) numbers.push(...word.split(',').map(Number));
      marker = null;
    }
    numbers.sort((a, b) => a - b);
    if (numbers.join(' ') !== expected.map((_, i) => i + 1).join(' '))
      problems.push(`the markers name ${numbers.join(' ')}, the sequence has ${expected.length} chord lines`);
    found.push(...numbers);
  } else {
    for (const line of song.lines)
      for (const item of line.items)
        if (item instanceof ChordSheetJS.ChordLyricsPair && item.chords) found.push(item.chords);
    if (found.join(' ') !== expected.join(' '))
      problems.push(`ChordSheetJS found ${found.length} chords: ${found.join(' ')}\n  the sequence has ${expected.length}: ${expected.join(' ')}`);
  }
  if (problems.length === 0) {
    passed++;
    console.log(`ok: ${file}: ${found.length} chords`);
  } else {
    failed++;
    console.log(`FAIL: ${file}: ${problems.join('; ')}`);
  }
}
if (files.length === 0) {
  failed++;
  console.log(`FAIL: no export in ${dir}`);
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);

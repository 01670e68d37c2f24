// The export that sings, read by ChordSheetJS as chord-sheet apps read it:
// for each sheet "x.txt" (chords over words, ChordsOverWordsParser) or
// "x.cho" (ChordProParser) and its export "x.cho" made through the program's
// words file, ChordSheetJS must read the same lyric lines with the same chord
// at each position from both.
//
// A lyric line is one with letters or chords. Two things the program does on
// purpose are undone on the sheet's side first: a {chorus} recall is written
// out (the export repeats the chorus), and a label line ("Припев:") becomes a
// section directive. Chords are compared as ChordSheetJS names them; text that
// it reads as no chord (bar lines, annotations) is left out, and so is a
// repeat mark "x2", which it reads over words as the chords "x" and "2".
//
//   node roundtrip.mjs WORK_DIR SHEETS_DIR EXPORTS_DIR
import { createRequire } from 'node:module';
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';

const [work, sheets, exports] = process.argv.slice(2);
const require = createRequire(path.join(path.resolve(work), 'roundtrip.cjs'));
const ChordSheetJS = require('chordsheetjs');

function lyricLines(song) {
  const out = [];
  let chorus = [];
  let inChorus = false;
  for (const line of song.lines) {
    let entry = null;
    let pos = 0;
    const chords = [];
    let lyrics = '';
    for (const item of line.items) {
      if (item instanceof ChordSheetJS.Tag) {
        if (item.name === 'start_of_chorus') { inChorus = true; chorus = []; }
        if (item.name === 'end_of_chorus') inChorus = false;
        if (item.name === 'chorus') out.push(...chorus);
        continue;
      }
      if (!(item instanceof ChordSheetJS.ChordLyricsPair)) continue;
      // ChordSheetJS reads a repeat mark "x2" over words as the chords "x" and
      // "2"; the program keeps it as the annotation [*x2].
      const repeatMark = /^[xX]$|^\d+$/.test(item.chords || '');
      const chord = item.chords && !repeatMark ? ChordSheetJS.Chord.parse(item.chords) : null;
      if (chord) chords.push(`${pos}:${chord.toString()}`);
      lyrics += item.lyrics || '';
      pos += (item.lyrics || '').length;
    }
    const letters = /\p{L}/u.test(lyrics);
    const label = chords.length === 0 && /^\s*[^\s]+(\s+\d+)?:\s*$/u.test(lyrics);
    if ((letters || chords.length > 0) && !label) entry = `${lyrics.trimEnd()} | ${chords.join(' ')}`;
    if (entry !== null) {
      out.push(entry);
      if (inChorus) chorus.push(entry);
    }
  }
  return out;
}

let passed = 0;
let failed = 0;
for (const file of readdirSync(sheets).sort()) {
  const base = file.replace(/\.[^.]+$/, '');
  const parser = file.endsWith('.txt') ? new ChordSheetJS.ChordsOverWordsParser() : new ChordSheetJS.ChordProParser();
  const original = lyricLines(parser.parse(readFileSync(path.join(sheets, file), 'utf8')));
  const sung = lyricLines(new ChordSheetJS.ChordProParser().parse(readFileSync(path.join(exports, `${base}.cho`), 'utf8')));
  const problems = [];
  if (original.length === 0) problems.push('the sheet has no lyric line');
  for (let i = 0; i < Math.max(original.length, sung.length); i++) {
    if (original[i] !== sung[i]) {
      problems.push(`line ${i + 1}: the sheet reads "${original[i]}", the export "${sung[i]}"`);
      break;
    }
  }
  if (problems.length === 0) {
    passed++;
    console.log(`ok: ${file}: ${original.length} lyric lines read alike`);
  } else {
    failed++;
    console.log(`FAIL: ${file}: ${problems.join('; ')}`);
  }
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 && passed > 0 ? 0 : 1);

// Generated program files for the report's browser tests: rungs of every
// shape the block scanner knows (branches, merges, several closing records,
// conditional branches, self-closing, kind-52 and kind-60 records, runs of
// one-entry blocks), with records between entries (skipped and unindexed)
// and records of several steps, from a seeded generator so runs repeat.
import { writeFileSync } from 'node:fs';

const HEADER_SIZE = 68;   // the program header; byte 42 = 1 marks a program file
const PROGRAM_MARK_AT = 42;

// Codes by what the scanner does with them (indexed records only: all below
// the walk's skip codes, none of its run codes 0x34, 0x3C, 0x80 to 0x82).
const OPENING = [0, 1, 2, 3, 4, 5];
const NEUTRAL = [6, 7, 8, 10, 12, 16, 20, 22, 26, 27, 28];
const MERGING = [24, 25];
const CLOSING = [23, 29, 33, 40, 47, 49, 53, 57, 61, 66, 70, 71, 72, 73, 76, 78, 90, 103, 107, 109, 120, 127, 131, 143];
const ENDING = [48, 50, 51, 56, 104, 105, 106, 108];

function random(seed) {
  let s = seed >>> 0 || 1;
  return () => {
    s ^= s << 13; s >>>= 0; s ^= s >>> 17; s ^= s << 5; s >>>= 0;
    return s / 4294967296;
  };
}

export function makeProgram(entries, seed) {
  const rnd = random(seed);
  const pick = (list) => list[Math.floor(rnd() * list.length)];
  const out = [];
  let indexed = 0;
  // An indexed five-byte record: length, code, step count, operand, byte 4.
  const rec = (code, byte4 = 0) => { out.push(5, code, 1 + Math.floor(rnd() * 2), 0, byte4); indexed++; };
  const many = (list, n) => { for (let i = 0; i < n; i++) rec(pick(list)); };
  const between = () => {
    const r = rnd();
    if (r < 0.04) out.push(3, 0x90 + Math.floor(rnd() * 0x60), 0);  // skipped after an indexed record
    else if (r < 0.06) out.push(3, 0xF3, 0, 3, 0x05, 0);            // skipped, taking the next one along
  };
  const shapes = [
    () => { rec(pick(OPENING)); many(NEUTRAL, Math.floor(rnd() * 4)); many(CLOSING, 1 + Math.floor(rnd() * 2)); },
    () => { rec(pick(OPENING)); rec(pick(OPENING)); many(NEUTRAL, 1 + Math.floor(rnd() * 3)); rec(pick(MERGING)); rec(pick(CLOSING)); },
    () => { rec(pick(OPENING)); rec(pick(OPENING)); rec(pick(OPENING)); rec(pick(NEUTRAL)); rec(24); rec(25); rec(pick(CLOSING)); },
    () => { rec(pick(OPENING)); rec(pick(CLOSING)); rec(pick(NEUTRAL)); between(); rec(pick(CLOSING)); },
    () => { rec(64, 16); between(); rec(pick(CLOSING)); },
    () => { rec(pick(OPENING)); rec(77); out[out.length - 3] = 1; },         // self-closing: byte 2 = 1
    () => { out.push(3, 0x34, 0); indexed++; between(); },                  // a code-52 record
    () => { out.push(4, 0x3C, 2, 0); indexed++; if (rnd() < 0.5) out.push(4, 0x80, 1, 0); },  // code 60, an unindexed 0x80
    () => { rec(pick(OPENING)); rec(pick(NEUTRAL)); rec(pick(ENDING)); },  // a run of one-entry blocks
    () => { out.push(2, 0x10); },                                            // an unindexed two-byte record
  ];
  const weights = [30, 14, 6, 10, 6, 5, 5, 5, 4, 3];
  const total = weights.reduce((a, b) => a + b, 0);
  while (indexed < entries - 1) {
    let r = rnd() * total, k = 0;
    while (r >= weights[k]) r -= weights[k++];
    shapes[k]();
  }
  rec(56);  // a block-ending record closes the last block
  const file = new Uint8Array(HEADER_SIZE + out.length);
  file[PROGRAM_MARK_AT] = 1;
  file.set(out, HEADER_SIZE);
  return file;
}

export function writeProgram(path, entries, seed) {
  writeFileSync(path, makeProgram(entries, seed));
}

// The JavaScript module's diff against the dumper's: generated revisions of
// generated programs compared by Quorvane.diff and by `quorvane-dump diff
// --json` (the native engine), which must tell the same operations with the
// same keys, the same counts, and the same refusal in words.
//
//   QUORVANE_WASM=build/wasm/bin/quorvane.wasm QUORVANE_DUMP=build/linux/bin/quorvane-dump node --test tests/wasm/
// Optional: QUORVANE_LARGE (a program of about 30 MB, compared with a revision of it).
import { after, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

import { loadQuorvane } from '../../js/quorvane.mjs';
import { makeProgram } from '../browser/programs.mjs';

const qv = await loadQuorvane(readFileSync(process.env.QUORVANE_WASM || 'build/wasm/bin/quorvane.wasm'));
const dump = resolve(process.env.QUORVANE_DUMP || 'build/linux/bin/quorvane-dump');
const work = mkdtempSync(join(tmpdir(), 'quorvane-wasm-diff-'));
after(() => rmSync(work, { recursive: true, force: true }));

const HEADER_SIZE = 68, PROGRAM_MARK_AT = 42;

// What the dumper says of a pair, under names users give revisions.
function dumped(older, newer, names = ['MAIN_old.PRG', 'MAIN.PRG']) {
  const [a, b] = names.map((n) => join(work, n));
  writeFileSync(a, older);
  writeFileSync(b, newer);
  const run = spawnSync(dump, ['diff', '--json', a, b], { encoding: 'utf8', maxBuffer: 1 << 30 });
  const docs = run.status === 2 ? null : run.stdout.trim().split('\n').map((l) => JSON.parse(l));
  return { status: run.status, stderr: run.stderr, docs };
}

// The module's diff as the dumper's documents, start to end (names and sizes from the pair).
function asDocs(d, older, newer) {
  const hex = (b) => Buffer.from(b).toString('hex').toUpperCase();
  const [a, b] = d.sides;
  const header = { op: 'header', same: d.headerSame, length: HEADER_SIZE };
  if (!d.headerSame) header.bytes = hex(newer.subarray(0, HEADER_SIZE));
  return [
    { schema: 'quorvane-diff', version: 1, kind: 'program',
      old: { name: join(work, 'MAIN_old.PRG'), size: older.length, blocks: a.blocks, records: a.records },
      new: { name: join(work, 'MAIN.PRG'), size: newer.length, blocks: b.blocks, records: b.records } },
    header,
    ...JSON.parse(JSON.stringify(d.ops)),
    { op: 'end', same: d.same, new_size: newer.length, ...d.counts },
  ];
}

// ---- Revisions: a few random edits of a program's blocks ----
function random(seed) {
  let s = seed >>> 0 || 1;
  return () => { s ^= s << 13; s >>>= 0; s ^= s >>> 17; s ^= s << 5; s >>>= 0; return s / 4294967296; };
}

// A program's blocks' bytes, as the module's record view splits them.
function blocksOf(bytes) {
  const file = qv.open(bytes, { kind: 'program' });
  try {
    const side = file.diffSide();
    const at = (r) => (r < side.records ? side.offset[r] : bytes.length);
    return Array.from({ length: side.blocks }, (_, k) => bytes.slice(at(side.firstRecord[k]), at(side.firstRecord[k + 1])));
  } finally {
    file.close();
  }
}

function revise(old, donor, rnd) {
  const header = old.slice(0, HEADER_SIZE);
  const blocks = blocksOf(old);
  const donors = blocksOf(donor);
  const pick = (n) => Math.floor(rnd() * n);
  const edits = 1 + pick(6);
  for (let e = 0; e < edits && blocks.length > 1; e++) {
    const at = pick(blocks.length);
    const b = blocks[at];
    switch (pick(7)) {
      case 0: blocks.splice(at, 0, donors[pick(donors.length)]); break;            // a block inserted
      case 1: blocks.splice(at, 1); break;                                         // removed
      case 2: blocks.splice(pick(blocks.length), 0, blocks.splice(at, 1)[0]); break;  // moved
      case 3: blocks.splice(at, 0, b); break;                                      // repeated
      case 4:                                                                     // a neutral record added inside
        if (b[0] < b.length) blocks[at] = Buffer.concat([b.subarray(0, b[0]), Buffer.from([5, 0x07, 1, 0x33, 0]), b.subarray(b[0])]);
        break;
      case 5:                                                                     // a record's operand changed
        if (b.length >= 4) { blocks[at] = Buffer.from(b); blocks[at][3] ^= 0x11; }
        break;
      case 6: header[pick(HEADER_SIZE)] ^= 0x20; break;                            // a header byte
    }
  }
  header[PROGRAM_MARK_AT] = 1;
  return new Uint8Array(Buffer.concat([header, ...blocks]));
}

describe('Quorvane.diff against quorvane-dump diff --json', () => {
  test('generated revisions: the same documents, key for key, and the same counts', () => {
    let differing = 0, moved = 0, changed = 0;
    for (let seed = 1; seed <= 60; seed++) {
      const rnd = random(seed * 7919);
      const old = makeProgram(50 + Math.floor(rnd() * 3000), seed);
      const revised = revise(old, makeProgram(400, seed + 1000), rnd);
      const want = dumped(old, revised);
      if (want.status === 2) continue;  // an edit that leaves a block unclosed: the refusal test's business
      const d = qv.diff(old, revised);
      assert.equal(d.read, true, `seed ${seed}`);
      assert.deepEqual(asDocs(d, old, revised), want.docs, `seed ${seed}`);
      assert.equal(want.status, d.same ? 0 : 1);
      differing += !d.same;
      moved += d.counts.blocks.moved > 0;
      changed += d.counts.blocks.changed > 0;
    }
    assert.ok(differing >= 40 && moved >= 5 && changed >= 10, `${differing} differing, ${moved} with moves, ${changed} with changes`);
  });

  test('files of every kind told, and identical files', () => {
    const old = makeProgram(900, 5);
    const revised = revise(old, makeProgram(200, 6), random(11));
    // A QuorvaneFile opened by the name a user gave it, and the bytes themselves, give one diff.
    const file = qv.open(revised, { name: 'backup copy' });
    try {
      assert.deepEqual(JSON.parse(JSON.stringify(qv.diff(old, file).ops)), JSON.parse(JSON.stringify(qv.diff(old, revised).ops)));
    } finally {
      file.close();
    }
    const same = qv.diff(old, old.slice());
    assert.deepEqual(asDocs(same, old, old), dumped(old, old).docs);
    assert.equal(same.same, true);
    assert.deepEqual(same.ops.map((o) => o.op), ['same']);
  });

  test('a refused revision: read false, and the reader\'s words the dumper gives', () => {
    const good = makeProgram(300, 3);
    const cut = good.slice();
    cut[HEADER_SIZE + 5] = 0;  // a record of length 0
    const cases = [
      ['a record of length 0', cut, 1],
      ['too short', new Uint8Array(20), 1],
      ['not a program', new Uint8Array(Buffer.from('not a project file at all, not at all, not at all, not at all!!')), 1],
    ];
    for (const [what, bad, side] of cases) {
      const want = dumped(good, bad, ['MAIN_old.PRG', 'MAIN.PRG']);
      assert.equal(want.status, 2, what);
      const d = qv.diff(good, bad);
      assert.equal(d.read, false, what);
      assert.equal(d.ops, null);
      assert.equal(d.refusals[1 - side].status, 0, what);
      assert.notEqual(d.refusals[side].status, 0, what);
      // The dumper tells the kind by content first: where it calls the file a program, its words are the diff's.
      const said = /refused as a program file: (.*)$/m.exec(want.stderr);
      if (said) assert.equal(d.refusals[side].words, said[1], what);
      else assert.ok(d.refusals[side].words.length > 10, what);
    }
  });

  test('a program of about 30 MB and a revision of it', { skip: !existsSync(process.env.QUORVANE_LARGE || '') && 'no QUORVANE_LARGE' }, (t) => {
    const old = new Uint8Array(readFileSync(process.env.QUORVANE_LARGE));
    // A few records changed far apart: most of the program the same.
    const revised = old.slice();
    for (const share of [0.1, 0.5, 0.9]) {
      let at = HEADER_SIZE;
      const goal = HEADER_SIZE + Math.floor((old.length - HEADER_SIZE) * share);
      while (at + old[at] < goal) at += old[at];
      if (old[at] >= 4) revised[at + 3] ^= 0x5A;
    }
    const t0 = performance.now();
    const d = qv.diff(old, revised);
    const ms = performance.now() - t0;
    const want = dumped(old, revised);
    assert.equal(want.status, 1);
    const end = want.docs.at(-1);
    assert.deepEqual({ same: d.same, counts: d.counts }, { same: end.same, counts: { blocks: end.blocks, records: end.records } });
    assert.deepEqual(JSON.parse(JSON.stringify(d.ops)), want.docs.slice(2, -1));
    t.diagnostic(`${(old.length / 1e6).toFixed(1)} MB, ${d.sides[1].blocks} blocks: compared in ${ms.toFixed(0)} ms`);
  });
});

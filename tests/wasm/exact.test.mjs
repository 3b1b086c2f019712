// The WebAssembly readers against the native library, byte for byte: every
// case of the bundle that quorvane_wasm_cases wrote (generated files of each
// kind and shape, the samples, a large program) given to the JavaScript
// module's readers and inspection API, which must give what the library's
// exports and inspection library gave for the same file.
//
//   QUORVANE_WASM=build/wasm/bin/quorvane.wasm QUORVANE_CASES=cases.bundle node --test tests/wasm/
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

import { KINDS, loadQuorvane } from '../../js/quorvane.mjs';

const qv = await loadQuorvane(readFileSync(process.env.QUORVANE_WASM || 'build/wasm/bin/quorvane.wasm'));
const bundle = readFileSync(process.env.QUORVANE_CASES || 'build/wasm-cases/cases.bundle');

function* cases() {
  assert.equal(bundle.subarray(0, 8).toString('latin1'), 'QVCASES1');
  let at = 8;
  const u32 = () => { const v = bundle.readUInt32LE(at); at += 4; return v; };
  const take = (n) => { const b = bundle.subarray(at, at + n); at += n; return b; };
  while (at < bundle.length) {
    const kind = KINDS[bundle[at++]];
    const name = take(u32()).toString('utf8');
    const size = u32();
    const bytes = size === 0xFFFFFFFF ? new Uint8Array(readFileSync(take(u32()).toString('utf8'))) : new Uint8Array(take(size));
    const stored = bundle[at++] === 1;
    const length = bundle.readInt32LE(at); at += 4;
    const isNull = bundle[at++] === 1;
    const data = isNull ? null : new Uint8Array(take(length));
    const told = bundle.readInt32LE(at); at += 4;
    const refusal = take(32);
    let records = null;
    if (kind === 'program') {
      const walked = bundle[at++] === 1;
      const count = u32() + u32() * 2 ** 32, hash = u32();
      records = { walked, count, hash, end: take(64) };
    }
    yield { kind, name, bytes, stored, length, data, told: told >= 0 ? KINDS[told] : null, refusal, records,
      given: size === 0xFFFFFFFF };
  }
}

const read = { program: 'getLadderData', comment: 'getLadderCommentData', parameter: 'getLadderAddressData' };

test('the readers give the library\'s result bytes, null and stored length on every file', (t) => {
  const counts = { program: 0, comment: 0, parameter: 0 };
  const big = [];
  for (const c of cases()) {
    const what = `${c.kind} reader on ${c.name} (${c.bytes.length} bytes)`;
    const t0 = performance.now();
    const got = qv[read[c.kind]](c.bytes);
    const ms = performance.now() - t0;
    assert.equal(got.length, c.stored ? c.length : null, `${what}: stored length`);
    if (c.data === null) assert.equal(got.data, null, `${what}: null`);
    else assert.ok(got.data !== null && Buffer.compare(Buffer.from(got.data.buffer, got.data.byteOffset, got.data.length), Buffer.from(c.data)) === 0, `${what}: result bytes`);
    counts[c.kind]++;
    if (c.bytes.length > 1 << 24) big.push(`${c.kind} reader on ${c.name}: ${(c.bytes.length / 1e6).toFixed(1)} MB in ${ms.toFixed(0)} ms`);
  }
  for (const kind of KINDS) assert.ok(counts[kind] >= 10000, `${counts[kind]} ${kind} cases`);
  t.diagnostic(`cases: ${JSON.stringify(counts)}${big.length ? '; ' + big.join('; ') : ''}`);
});

test('the inspection API tells the kind and the refusal the native inspection library tells', () => {
  let n = 0;
  for (const c of cases()) {
    // Each file once (the bundle holds it once per reader).
    if (c.kind !== 'program' || (c.given && c.bytes.length > 1 << 24)) continue;
    const file = qv.open(c.bytes, { name: c.name });
    try {
      assert.equal(file.kind, c.told, `kind of ${c.name}`);
      const want = { where: Number(c.refusal.readBigUInt64LE(0)), value: Number(c.refusal.readBigInt64LE(8)),
        status: c.refusal.readInt32LE(16), storesZeroLength: c.refusal.readInt32LE(24) !== 0 };
      const got = file.refusal;
      assert.deepEqual({ where: got.where, value: got.value, status: got.status, storesZeroLength: got.storesZeroLength }, want,
        `refusal of ${c.name}`);
    } finally {
      file.close();
    }
    n++;
  }
  assert.ok(n > 1000);
});

// FNV-1a, as the native side hashes the records.
function fnv(h, bytes) {
  for (let i = 0; i < bytes.length; i++) h = Math.imul(h ^ bytes[i], 16777619) >>> 0;
  return h;
}

test('the record view tells every record of a program file as the native inspection library does', () => {
  let n = 0;
  for (const c of cases()) {
    if (c.kind !== 'program') continue;
    const file = qv.open(c.bytes, { kind: 'program' });
    try {
      let count = 0, hash = 2166136261;
      const end = file.recordBatches((batch) => {
        count += batch.count;
        hash = fnv(hash, new Uint8Array(batch.view.buffer, batch.at, 28 * batch.count));
      });
      assert.equal(end !== null, c.records.walked, `${c.name}: walked`);
      assert.equal(count, c.records.count, `${c.name}: records`);
      assert.equal(hash, c.records.hash, `${c.name}: the records' bytes`);
      const want = c.records.end;
      assert.deepEqual([end.records, end.reached, end.entries, end.blocks, end.refusal.status, end.refusal.where],
        [Number(want.readBigUInt64LE(32)), Number(want.readBigUInt64LE(40)), want.readUInt32LE(48), want.readUInt32LE(52),
          want.readInt32LE(16), Number(want.readBigUInt64LE(0))], `${c.name}: how the walk ended`);
    } finally {
      file.close();
    }
    n++;
  }
  assert.ok(n >= 10000, `${n} programs`);
});

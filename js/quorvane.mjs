// Quorvane in JavaScript: the readers and the inspection API of the
// WebAssembly module (quorvane.wasm, built by the wasm preset), for node and
// for a page. No dependencies; the types are in JSDoc.
//
//   import { loadQuorvane } from 'quorvane';
//   const qv = await loadQuorvane();                 // node: quorvane.wasm beside this file
//   const { data, length } = qv.getLadderData(bytes);
//   const file = qv.open(bytes, { name: 'MAIN.PRG' });   // the kind told by the content
//   const d = qv.diff(oldBytes, newBytes);            // two revisions of a program, compared
//
// The readers give what the library's exports give for a file of those bytes:
// data, the result block's bytes (or null), and length, the number the export
// stores through its length pointer (or null when it leaves it untouched).
// Everything else counts from 0: entries (the header entry is not one),
// blocks, comment entries and slots, address slots.

/** @typedef {'program' | 'comment' | 'parameter'} KindName */
/** @typedef {{ data: Uint8Array | null, length: number | null }} ReadOutcome */
/**
 * A refusal: why a reader refuses a file and where.
 * @typedef {{ status: number, code: string, place: string, where: number, value: number,
 *   storesZeroLength: boolean, words: string }} Refusal
 */
/** @typedef {{ kind: KindName, fit: 'typical' | 'accepted' | 'refused', refusal: Refusal }} Verdict */
/**
 * @typedef {{ tableSize: number, programSize: number, entryTotal: number, entries: number,
 *   blocks: number, bodyLength: number }} ProgramFacts
 * @typedef {{ index: number, offset: number, step: number, flags: number, block: number }} Entry
 * @typedef {{ number: number, firstEntry: number, lastEntry: number, firstStep: number, lastStep: number,
 *   kind: number, programEnd: boolean }} Block
 * @typedef {{ offset: number, entry: number | null, step: number, block: number | null, open: number,
 *   flags: number, length: number, code: number, use: string, codeClass: string, pastEnd: boolean }} ProgramRecord
 * @typedef {{ refusal: Refusal, records: number, reached: number, entries: number, blocks: number,
 *   stopped: boolean }} RecordsEnd
 * @typedef {{ entryCount: number, slotTotal: number, slotWidth: number, copiedSlots: number,
 *   trailer: Uint8Array }} CommentFacts
 * @typedef {{ index: number, label: Uint8Array, slotCount: number, firstSlot: number, slotsHeld: number,
 *   blank: boolean }} CommentEntry
 * @typedef {{ block: number, record: number, count: number, entriesInside: number,
 *   entriesApplied: number }} AddressFacts
 * @typedef {{ slot: number, name: string, value: number, initial: number, group: string, code: number,
 *   copyOf: number, writtenAt: number }} AddressSlot
 */
/**
 * A record operation inside a changed block, as diff --json writes it: old
 * and new count records from 0 within the block; same copies length bytes of
 * the old file from old_at, added and changed carry the new bytes (hex).
 * @typedef {{ op: 'same' | 'changed' | 'added' | 'removed', old?: number, new?: number, count: number,
 *   old_at?: number, length?: number, bytes?: string }} RecordOperation
 * A block operation, as diff --json writes it: same covers count blocks from
 * old and new; moved and changed one block of each, with the steps they span;
 * added one new block (its records and bytes), removed one old block.
 * @typedef {{ op: 'same' | 'moved' | 'changed' | 'added' | 'removed', old?: number, new?: number,
 *   count?: number, old_steps?: [number, number], new_steps?: [number, number], old_at?: number,
 *   length?: number, similarity_percent?: number, records?: RecordOperation[] | number,
 *   bytes?: string }} BlockOperation
 * @typedef {{ blocks: { same: number, moved: number, changed: number, added: number, removed: number },
 *   records: { changed: number, added: number, removed: number } }} DiffCounts
 * One revision as the diff splits it: records in file order, each with its
 * file offset, step and use (an index of USES); block b holds records
 * firstRecord[b] to firstRecord[b + 1] - 1 (the records before the first
 * entry belong to block 0).
 * @typedef {{ bytes: Uint8Array, blocks: number, records: number, firstRecord: Uint32Array,
 *   offset: Uint32Array, step: Uint32Array, use: Uint8Array }} DiffSide
 * The comparison of two revisions of a program (see Quorvane.diff). When
 * either file is refused, read is false, counts and ops are null and
 * refusals say why (status 0 for a file read).
 * @typedef {{ read: boolean, refusals: [Refusal, Refusal], same: boolean, headerSame: boolean,
 *   counts: DiffCounts | null, ops: BlockOperation[] | null, sides: [DiffSide, DiffSide] | null }} ProgramDiff
 */

export const KINDS = /** @type {const} */ (['program', 'comment', 'parameter']);
export const FITS = ['refused', 'accepted', 'typical'];
export const USES = ['indexed', 'skipped', 'skipped_along', 'unindexed', 'refused'];
export const CODE_CLASSES = ['closing', 'branch_opening', 'conditional', 'branch_merging', 'neutral',
  'self_closing', 'block_ending', 'kind'];
export const SLOT_GROUPS = ['entry', 'copy', 'record', 'fixed'];
export const DIFF_OPS = ['same', 'moved', 'changed', 'added', 'removed'];
export const FLAGS = { BLK_START: 1, BLK_END: 2, BLK_CODE52: 4, PRG_END: 8, BLK_CODE60: 16 };

const KIND_AUTO = -1;
const RECORD_SIZE = 28, BATCH = 4096;
const DIFF_COUNTS_SIZE = 80, DIFF_OP_SIZE = 56, DIFF_RECORD_OP_SIZE = 48;

const toHex = (bytes) => {
  let s = '';
  for (let i = 0; i < bytes.length; i++) s += (bytes[i] < 16 ? '0' : '') + bytes[i].toString(16);
  return s.toUpperCase();
};

/** Thrown when the module ran out of memory (it starts afresh on the next call). */
export class QuorvaneMemoryError extends Error {}

/**
 * Loads the module. wasm: its bytes or a compiled WebAssembly.Module; in node
 * it may be left out, and quorvane.wasm beside this file is read.
 * @param {BufferSource | WebAssembly.Module} [wasm]
 * @returns {Promise<Quorvane>}
 */
export async function loadQuorvane(wasm) {
  if (wasm === undefined) {
    const { readFile } = await import('node:fs/promises');
    wasm = await readFile(new URL('./quorvane.wasm', import.meta.url));
  }
  const module = wasm instanceof WebAssembly.Module ? wasm : await WebAssembly.compile(wasm);
  return new Quorvane(module);
}

/** The module's readers and inspection API over bytes held in JavaScript. */
export class Quorvane {
  /** @param {WebAssembly.Module} module */
  constructor(module) {
    this.module = module;
    /** @type {((view: DataView, at: number, count: number) => boolean) | null} */
    this.sink = null;
    this.generation = 0;
    this.start();
    /** The kinds in the order a file's kind is tried. */
    this.kinds = KINDS.map((name, k) => ({
      kind: name, export: this.text(this.x.QvKindExport(k)),
      minimumSize: this.x.QvKindMinimumSize(k), headerSize: this.x.QvKindHeaderSize(k),
    }));
    this.version = this.x.QvVersion();
  }

  /** A fresh instance (at load, and after memory ran out, which leaves the old one unusable). */
  start() {
    const instance = new WebAssembly.Instance(this.module, {
      quorvane: {
        records: (at, count) => (this.sink && this.sink(new DataView(this.x.memory.buffer), at, count) ? 1 : 0),
      },
    });
    this.x = /** @type {any} */ (instance.exports);
    this.x._initialize();
    this.generation++;
  }

  /** Runs fn over the module, turning a trap (memory ran out: the module aborts) into QuorvaneMemoryError. */
  guard(fn) {
    try {
      return fn();
    } catch (e) {
      if (e instanceof WebAssembly.RuntimeError || e instanceof RangeError) {
        this.start();
        throw new QuorvaneMemoryError(`the WebAssembly module ran out of memory (${e.message})`);
      }
      throw e;
    }
  }

  get view() { return new DataView(this.x.memory.buffer); }
  get u8() { return new Uint8Array(this.x.memory.buffer); }

  alloc(size) {
    const p = this.x.QuorvaneAllocate(size);
    if (p === 0) throw new QuorvaneMemoryError(`the WebAssembly module has no room for ${size} bytes`);
    return p;
  }

  free(p) { this.x.QuorvaneRelease(p); }

  /** The zero-terminated string at p (UTF-8), or null for a null pointer. */
  text(p) {
    if (!p) return null;
    const u8 = this.u8;
    let end = p;
    while (u8[end] !== 0) end++;
    return new TextDecoder().decode(u8.subarray(p, end));
  }

  /** bytes copied into a new block of the module's memory. */
  put(bytes) {
    const p = this.alloc(bytes.length);
    this.u8.set(bytes, p);
    return p;
  }

  read(step, bytes) {
    return this.guard(() => {
      const input = this.put(bytes);
      const out = this.alloc(8);
      try {
        const p = this.x[step](input, bytes.length, out, out + 4);
        const view = this.view;
        const stored = view.getInt32(out + 4, true) !== 0;
        const length = stored ? view.getInt32(out, true) : null;
        const data = p ? this.u8.slice(p, p + length) : null;
        this.free(p);
        return { data, length };
      } finally {
        this.free(out);
        this.free(input);
      }
    });
  }

  /**
   * The program reader over a whole program file's bytes, as GetLadderData gives it.
   * @param {Uint8Array} bytes @returns {ReadOutcome}
   */
  getLadderData(bytes) { return this.read('QuorvaneParseProgram', bytes); }

  /** The comment reader, as GetLadderCommentData. @param {Uint8Array} bytes @returns {ReadOutcome} */
  getLadderCommentData(bytes) { return this.read('QuorvaneParseComment', bytes); }

  /** The parameter reader, as GetLadderAddressData. @param {Uint8Array} bytes @returns {ReadOutcome} */
  getLadderAddressData(bytes) { return this.read('QuorvaneParseParameter', bytes); }

  /** The kind a word names ("program", ...), or null. @param {string} word @returns {KindName | null} */
  kindNamed(word) {
    return this.guard(() => {
      const p = this.put(new TextEncoder().encode(word + '\0'));
      try {
        const k = this.x.QvKindNamed(p);
        return k >= 0 ? KINDS[k] : null;
      } finally {
        this.free(p);
      }
    });
  }

  /** The refusal at p (a QV_REFUSAL), with its words. */
  refusalAt(p) {
    const v = this.view;
    const status = v.getInt32(p + 16, true), place = v.getInt32(p + 20, true);
    const refusal = {
      status, code: this.text(this.x.QvStatusCode(status)), place: this.text(this.x.QvPlaceCode(place)),
      where: Number(v.getBigUint64(p, true)), value: Number(v.getBigInt64(p + 8, true)),
      storesZeroLength: v.getInt32(p + 24, true) !== 0, words: '',
    };
    // The words count entries from 0, as everything the project shows does
    // (where keeps the step index's own count, as the C API gives it).
    const shifted = place === 4 && refusal.where > 0;
    if (shifted) v.setBigUint64(p, BigInt(refusal.where - 1), true);
    try {
      const size = this.x.QvRefusalWords(p, 0, 0);
      const buffer = this.alloc(size + 1);  // may grow the memory: the view above is spent
      try {
        this.x.QvRefusalWords(p, buffer, size + 1);
        refusal.words = this.text(buffer);
      } finally {
        this.free(buffer);
      }
    } finally {
      if (shifted) this.view.setBigUint64(p, BigInt(refusal.where), true);
    }
    return refusal;
  }

  /**
   * A file's bytes, read: its kind told by its content (or the kind given),
   * what the reader makes of it, and its records, blocks, comments or slots.
   * Close it when done (its bytes are held in the module until then).
   * @param {Uint8Array} bytes
   * @param {{ kind?: KindName, name?: string }} [options] name breaks a tie between kinds that fit alike
   * @returns {QuorvaneFile}
   */
  open(bytes, options = {}) {
    return this.guard(() => new QuorvaneFile(this, bytes, options));
  }

  /**
   * Compares two revisions of a program with the engine of quorvane-dump
   * diff: ops are the documents of its --json between the header's and the
   * end's, with the same keys (bytes, hex, made when read), counts those of
   * the end document. sides hold each revision's records as the diff splits
   * it, for showing them. Each revision is its bytes or a QuorvaneFile (of
   * any kind told: the diff reads it as a program).
   * @param {Uint8Array | QuorvaneFile} older @param {Uint8Array | QuorvaneFile} newer
   * @returns {ProgramDiff}
   */
  diff(older, newer) {
    return this.guard(() => {
      const files = [older, newer].map((x) => (x instanceof QuorvaneFile && x.kind === 'program'
        ? { file: x, own: false }
        : { file: this.open(x instanceof QuorvaneFile ? x.copyBytes() : x, { kind: 'program' }), own: true }));
      let handle = 0;
      try {
        for (const { file } of files) file.live();
        const [a, b] = files.map(({ file }) => file);
        handle = this.x.QvDiffPrograms(a.bytes, a.size, b.bytes, b.size);
        if (!handle) throw new QuorvaneMemoryError('the WebAssembly module has no room to compare the files');
        return this.diffOf(handle, a, b);
      } finally {
        if (handle) this.x.QvDiffClose(handle);
        for (const { file, own } of files) if (own) file.close();
      }
    });
  }

  diffOf(handle, a, b) {
    const x = this.x;
    const scratch = this.alloc(Math.max(DIFF_COUNTS_SIZE, BATCH * DIFF_OP_SIZE));
    try {
      const refusals = [0, 1].map((side) => { x.QvDiffRefusal(handle, side, scratch); return this.refusalAt(scratch); });
      if (!x.QvDiffCounts(handle, scratch)) {
        return { read: false, refusals, same: false, headerSame: false, counts: null, ops: null, sides: null };
      }
      let v = this.view;
      const n = (k) => Number(v.getBigUint64(scratch + 8 * k, true));
      const counts = { blocks: { same: n(0), moved: n(1), changed: n(2), added: n(3), removed: n(4) },
        records: { changed: n(5), added: n(6), removed: n(7) } };
      const blocks = [v.getUint32(scratch + 64, true), v.getUint32(scratch + 68, true)];
      const headerSame = v.getInt32(scratch + 72, true) !== 0, same = v.getInt32(scratch + 76, true) !== 0;
      const sides = [a, b].map((f) => f.diffSide());
      for (let s = 0; s < 2; s++) {
        if (sides[s].blocks !== blocks[s]) throw new Error(`the record view tells ${sides[s].blocks} blocks, the diff ${blocks[s]}`);
      }
      const [older, newer] = sides;
      const steps = (side, block) => [side.step[side.firstRecord[block]], side.step[side.firstRecord[block + 1] - 1]];
      const newBytes = (at, length) => () => toHex(newer.bytes.subarray(at, at + length));
      const ops = [];
      const raw = [];
      for (let got; (got = x.QvDiffOps(handle, raw.length, scratch, BATCH)) > 0;) {
        v = this.view;
        for (let k = 0, q = scratch; k < got; k++, q += DIFF_OP_SIZE) {
          raw.push({ oldAt: Number(v.getBigUint64(q, true)), oldLength: Number(v.getBigUint64(q + 8, true)),
            newAt: Number(v.getBigUint64(q + 16, true)), newLength: Number(v.getBigUint64(q + 24, true)),
            op: DIFF_OPS[v.getUint32(q + 32, true)], oldBlock: v.getUint32(q + 36, true), newBlock: v.getUint32(q + 40, true),
            count: v.getUint32(q + 44, true), records: v.getUint32(q + 48, true), similarity: v.getUint32(q + 52, true) });
        }
      }
      raw.forEach((c, index) => {
        const d = { op: c.op };
        switch (c.op) {
          case 'same':
            Object.assign(d, { old: c.oldBlock, new: c.newBlock, count: c.count, old_at: c.oldAt, length: c.oldLength });
            break;
          case 'moved':
            Object.assign(d, { old: c.oldBlock, new: c.newBlock, old_steps: steps(older, c.oldBlock),
              new_steps: steps(newer, c.newBlock), old_at: c.oldAt, length: c.oldLength });
            break;
          case 'changed':
            Object.assign(d, { old: c.oldBlock, new: c.newBlock, old_steps: steps(older, c.oldBlock),
              new_steps: steps(newer, c.newBlock), similarity_percent: c.similarity,
              records: this.diffRecordOps(handle, index, c.records, scratch, newBytes) });
            break;
          case 'added':
            Object.assign(d, { new: c.newBlock, new_steps: steps(newer, c.newBlock),
              records: newer.firstRecord[c.newBlock + 1] - newer.firstRecord[c.newBlock] });
            Object.defineProperty(d, 'bytes', { get: newBytes(c.newAt, c.newLength), enumerable: true });
            break;
          case 'removed':
            Object.assign(d, { old: c.oldBlock, old_steps: steps(older, c.oldBlock),
              records: older.firstRecord[c.oldBlock + 1] - older.firstRecord[c.oldBlock] });
            break;
        }
        ops.push(d);
      });
      return { read: true, refusals, same, headerSame, counts, ops, sides };
    } finally {
      this.free(scratch);
    }
  }

  diffRecordOps(handle, index, total, scratch, newBytes) {
    const out = [];
    const most = Math.floor(BATCH * DIFF_OP_SIZE / DIFF_RECORD_OP_SIZE);
    for (let got; out.length < total && (got = this.x.QvDiffRecordOps(handle, index, out.length, scratch, most)) > 0;) {
      const v = this.view;
      for (let k = 0, q = scratch; k < got; k++, q += DIFF_RECORD_OP_SIZE) {
        const op = DIFF_OPS[v.getUint32(q + 32, true)];
        const r = { op };
        if (op !== 'added') r.old = v.getUint32(q + 36, true);
        if (op !== 'removed') r.new = v.getUint32(q + 40, true);
        r.count = v.getUint32(q + 44, true);
        if (op === 'same') Object.assign(r, { old_at: Number(v.getBigUint64(q, true)), length: Number(v.getBigUint64(q + 8, true)) });
        if (op === 'added' || op === 'changed') {
          Object.defineProperty(r, 'bytes', {
            get: newBytes(Number(v.getBigUint64(q + 16, true)), Number(v.getBigUint64(q + 24, true))), enumerable: true });
        }
        out.push(r);
      }
    }
    return out;
  }
}

/** A file opened by Quorvane.open. */
export class QuorvaneFile {
  constructor(qv, bytes, { kind, name } = {}) {
    this.qv = qv;
    this.generation = qv.generation;
    this.size = bytes.length;
    const k = kind === undefined ? KIND_AUTO : KINDS.indexOf(kind);
    if (kind !== undefined && k < 0) throw new TypeError(`no kind ${kind}`);
    this.bytes = qv.put(bytes);
    const hint = name === undefined ? 0 : qv.put(new TextEncoder().encode(name + '\0'));
    try {
      this.handle = qv.x.QvOpen(this.bytes, bytes.length, k, hint);
    } finally {
      if (hint) qv.free(hint);
    }
    if (!this.handle) {
      qv.free(this.bytes);
      throw new QuorvaneMemoryError('the WebAssembly module has no room to open the file');
    }
    const told = qv.x.QvFileKind(this.handle);
    /** @type {KindName | null} the kind it was read as; null when no reader accepts it */
    this.kind = told >= 0 ? KINDS[told] : null;
    /** @type {Verdict[]} how it fits each kind, when the kind was told */
    this.verdicts = [];
    this.with(32, (p) => {
      for (let i = 0; i < KINDS.length; i++) {
        const fit = qv.x.QvVerdict(this.handle, i, p);
        if (fit >= 0) this.verdicts.push({ kind: KINDS[i], fit: FITS[fit], refusal: qv.refusalAt(p) });
      }
      qv.x.QvRefusal(this.handle, p);
      /** @type {Refusal} how the reader ends on it (status 0, code "ok", when it reads it) */
      this.refusal = qv.refusalAt(p);
    });
  }

  live() {
    if (!this.handle || this.generation !== this.qv.generation) throw new Error('the file is closed');
  }

  /** Runs fn with a scratch block of size bytes. */
  with(size, fn) {
    this.live();
    return this.qv.guard(() => {
      const p = this.qv.alloc(size);
      try {
        return fn(p);
      } finally {
        if (this.generation === this.qv.generation) this.qv.free(p);
      }
    });
  }

  /** A copy of the file's bytes. @returns {Uint8Array} */
  copyBytes() {
    this.live();
    return this.qv.u8.slice(this.bytes, this.bytes + this.size);
  }

  /**
   * The file's records as the diff splits a program into circuit blocks
   * (see DiffSide): a block begins where the record view's block changes.
   * @returns {DiffSide}
   */
  diffSide() {
    const header = this.qv.kinds[0].headerSize;
    let n = 0, blocks = 0, block = -1, seen = false;
    let offset = new Uint32Array(1024), step = new Uint32Array(1024), use = new Uint8Array(1024);
    let firstRecord = new Uint32Array(256);
    const grow = (a) => { const g = new a.constructor(a.length * 2); g.set(a); return g; };
    this.recordBatches((batch) => {
      for (let i = 0; i < batch.count; i++, n++) {
        const b = batch.block(i);
        const starts = b >= 0 && b !== block;
        if (blocks === 0 || (starts && seen)) {
          if (blocks + 1 >= firstRecord.length) firstRecord = grow(firstRecord);
          firstRecord[blocks++] = n;
        }
        if (starts) { block = b; seen = true; }
        if (n === offset.length) { offset = grow(offset); step = grow(step); use = grow(use); }
        offset[n] = header + batch.offset(i);
        step[n] = batch.step(i);
        use[n] = batch.use(i);
      }
    });
    firstRecord[blocks] = n;
    return { bytes: this.copyBytes(), blocks, records: n, firstRecord: firstRecord.subarray(0, blocks + 1),
      offset: offset.subarray(0, n), step: step.subarray(0, n), use: use.subarray(0, n) };
  }

  /** The reader's outcome: the export's result bytes and stored length. @returns {ReadOutcome} */
  result() {
    return this.with(4, (p) => {
      const at = this.qv.x.QvResult(this.handle, p);
      if (at) {
        const length = this.qv.view.getInt32(p, true);
        return { data: this.qv.u8.slice(at, at + length), length };
      }
      return { data: null, length: this.refusal.storesZeroLength ? 0 : null };
    });
  }

  /** @returns {ProgramFacts | null} */
  program() {
    return this.with(20, (p) => {
      if (!this.qv.x.QvProgram(this.handle, p)) return null;
      const v = this.qv.view;
      return { tableSize: v.getUint32(p, true), programSize: v.getUint16(p + 4, true), entryTotal: v.getUint16(p + 6, true),
        entries: v.getUint32(p + 8, true), blocks: v.getUint32(p + 12, true), bodyLength: v.getUint32(p + 16, true) };
    });
  }

  /** Up to count entries from entry first (0 for the first). @returns {Entry[]} */
  entries(first = 0, count = Infinity) {
    const out = [];
    while (out.length < count) {
      const want = Math.min(BATCH, count - out.length);
      const got = this.with(16 * want, (p) => {
        const n = this.qv.x.QvEntries(this.handle, first + out.length + 1, p, want);
        const v = this.qv.view;
        for (let i = 0, q = p; i < n; i++, q += 16) {
          out.push({ index: v.getUint32(q, true) - 1, offset: v.getUint32(q + 4, true), step: v.getUint16(q + 8, true),
            flags: v.getUint16(q + 10, true), block: v.getUint32(q + 12, true) - 1 });
        }
        return n;
      });
      if (got < want) break;
    }
    return out;
  }

  /** Up to count circuit blocks from block first (0 for the first). @returns {Block[]} */
  blocks(first = 0, count = Infinity) {
    const out = [];
    while (out.length < count) {
      const want = Math.min(BATCH, count - out.length);
      const got = this.with(20 * want, (p) => {
        const n = this.qv.x.QvBlocks(this.handle, first + out.length + 1, p, want);
        const v = this.qv.view;
        for (let i = 0, q = p; i < n; i++, q += 20) {
          out.push({ number: v.getUint32(q, true) - 1, firstEntry: v.getUint32(q + 4, true) - 1,
            lastEntry: v.getUint32(q + 8, true) - 1, firstStep: v.getUint16(q + 12, true), lastStep: v.getUint16(q + 14, true),
            kind: v.getUint16(q + 16, true), programEnd: v.getUint8(q + 18) !== 0 });
        }
        return n;
      });
      if (got < want) break;
    }
    return out;
  }

  /**
   * Every record of a program file's body in order, refused files too (up to
   * where the reader stopped), told to visit in batches: visit(batch) gets a
   * RecordBatch and returns false to stop. Null for a file not read as a program.
   * @param {(batch: RecordBatch) => boolean | void} visit
   * @returns {RecordsEnd | null}
   */
  recordBatches(visit) {
    return this.with(64, (end) => {
      const qv = this.qv;
      const batch = new RecordBatch();
      qv.sink = (view, at, count) => {
        batch.view = view;
        batch.at = at;
        batch.count = count;
        return visit(batch) !== false;
      };
      let ok;
      try {
        ok = qv.x.QuorvaneRecords(this.handle, BATCH, end);
      } finally {
        qv.sink = null;
      }
      if (!ok) return null;
      const v = qv.view;
      return { refusal: qv.refusalAt(end), records: Number(v.getBigUint64(end + 32, true)),
        reached: Number(v.getBigUint64(end + 40, true)), entries: v.getUint32(end + 48, true),
        blocks: v.getUint32(end + 52, true), stopped: v.getInt32(end + 56, true) !== 0 };
    });
  }

  /**
   * The records one by one (see recordBatches); visit returns false to stop.
   * @param {(record: ProgramRecord) => boolean | void} visit
   * @returns {RecordsEnd | null}
   */
  records(visit) {
    return this.recordBatches((batch) => {
      for (let i = 0; i < batch.count; i++) if (visit(batch.record(i)) === false) return false;
      return true;
    });
  }

  /** @returns {CommentFacts | null} */
  comments() {
    return this.with(24, (p) => {
      if (!this.qv.x.QvComments(this.handle, p)) return null;
      const v = this.qv.view;
      return { entryCount: v.getInt16(p, true), slotTotal: v.getInt32(p + 4, true), slotWidth: v.getInt32(p + 8, true),
        copiedSlots: v.getUint32(p + 12, true), trailer: this.qv.u8.slice(p + 16, p + 24) };
    });
  }

  /** Up to count comment entries from first (0 for the first). @returns {CommentEntry[]} */
  commentEntries(first = 0, count = Infinity) {
    const out = [];
    while (out.length < count) {
      const want = Math.min(BATCH, count - out.length);
      const got = this.with(24 * want, (p) => {
        const n = this.qv.x.QvCommentEntries(this.handle, first + out.length, p, want);
        const v = this.qv.view, u8 = this.qv.u8;
        for (let i = 0, q = p; i < n; i++, q += 24) {
          out.push({ index: first + out.length, label: u8.slice(q + 16, q + 22), slotCount: v.getInt32(q + 8, true),
            firstSlot: Number(v.getBigUint64(q, true)), slotsHeld: v.getUint32(q + 12, true), blank: u8[q + 22] !== 0 });
        }
        return n;
      });
      if (got < want) break;
    }
    return out;
  }

  /** Slot index's bytes (slot width of them), or null past the last copied. @returns {Uint8Array | null} */
  commentSlot(index) {
    return this.with(4, (p) => {
      const at = this.qv.x.QvCommentSlot(this.handle, index, p);
      return at ? this.qv.u8.slice(at, at + this.qv.view.getInt32(p, true)) : null;
    });
  }

  /** @returns {AddressFacts | null} */
  addresses() {
    return this.with(32, (p) => {
      if (!this.qv.x.QvAddresses(this.handle, p)) return null;
      const v = this.qv.view;
      return { block: Number(v.getBigUint64(p, true)), record: Number(v.getBigUint64(p + 8, true)),
        count: v.getUint32(p + 16, true), entriesInside: v.getUint32(p + 20, true), entriesApplied: v.getUint32(p + 24, true) };
    });
  }

  /** The 25 address slots, or null for a file not read as a parameter file. @returns {AddressSlot[] | null} */
  addressSlots() {
    return this.with(16 * 25, (p) => {
      if (!this.qv.x.QvAddressSlots(this.handle, p)) return null;
      const v = this.qv.view;
      return Array.from({ length: 25 }, (_, s) => {
        const q = p + 16 * s;
        return { slot: s, name: this.qv.text(this.qv.x.QvSlotName(s)), value: v.getUint16(q + 8, true),
          initial: v.getUint16(q + 10, true), group: SLOT_GROUPS[v.getUint8(q + 12)], code: v.getUint8(q + 13),
          copyOf: v.getUint8(q + 14), writtenAt: Number(v.getBigUint64(q, true)) };
      });
    });
  }

  /** Releases the file and its bytes in the module. */
  close() {
    if (this.handle && this.generation === this.qv.generation) {
      this.qv.x.QvClose(this.handle);
      this.qv.free(this.bytes);
    }
    this.handle = 0;
  }
}

/** A batch of records in the module's memory, valid only during the visit it is given to. */
export class RecordBatch {
  constructor() { this.view = null; this.at = 0; this.count = 0; }
  offset(i) { return this.view.getUint32(this.at + RECORD_SIZE * i, true); }
  /** Its entry from 0, or -1 for a record without one. */
  entry(i) { return this.view.getUint32(this.at + RECORD_SIZE * i + 4, true) - 1; }
  step(i) { return this.view.getUint32(this.at + RECORD_SIZE * i + 8, true); }
  /** Its block from 0, or -1 before the first block (and past a failed marking). */
  block(i) { return this.view.getUint32(this.at + RECORD_SIZE * i + 12, true) - 1; }
  open(i) { return this.view.getInt32(this.at + RECORD_SIZE * i + 16, true); }
  flags(i) { return this.view.getUint16(this.at + RECORD_SIZE * i + 20, true); }
  length(i) { return this.view.getUint8(this.at + RECORD_SIZE * i + 22); }
  code(i) { return this.view.getUint8(this.at + RECORD_SIZE * i + 23); }
  /** QV_USE_...: 0 indexed, 1 skipped, 2 skipped along, 3 unindexed, 4 refused. */
  use(i) { return this.view.getUint8(this.at + RECORD_SIZE * i + 24); }
  codeClass(i) { return this.view.getUint8(this.at + RECORD_SIZE * i + 25); }
  pastEnd(i) { return this.view.getUint8(this.at + RECORD_SIZE * i + 26) !== 0; }
  /** @returns {ProgramRecord} */
  record(i) {
    const entry = this.entry(i), block = this.block(i);
    return { offset: this.offset(i), entry: entry < 0 ? null : entry, step: this.step(i), block: block < 0 ? null : block,
      open: this.open(i), flags: this.flags(i), length: this.length(i), code: this.code(i), use: USES[this.use(i)],
      codeClass: CODE_CLASSES[this.codeClass(i)], pastEnd: this.pastEnd(i) };
  }
}

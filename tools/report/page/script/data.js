
// ---- What the page draws of a project read by readProject: the program's
// entries, circuit blocks and the records between entries, as the module's
// record view tells them. Only the block rows on screen are in the
// document, so a program of millions of entries stays responsive. Every
// number the page shows counts from 0: entries, blocks, slots. ----
function showProject(project, qv, signal) {
  const CLASS_NAMES = ['closing', 'branch-opening', 'conditional', 'merging', 'neutral', 'self-closing', 'block-ending', 'kind'];
  const CLASS_LETTERS = 'coqmnsek';
  const BLK_START = 1, BLK_END = 2, BLK_CODE52 = 4, PRG_END = 8, BLK_CODE60 = 16;
  const FLAG_NAMES = [[BLK_START, 'BLK_START'], [BLK_END, 'BLK_END'], [BLK_CODE52, 'BLK_CODE52'],
    [PRG_END, 'PRG_END'], [BLK_CODE60, 'BLK_CODE60']];
  const BETWEEN_NAMES = ['skipped', 'unindexed', 'refused'];
  const HEADER_SIZE = qv.kinds[0].headerSize;

  // Drawing sizes, in CSS pixels.
  const CELL_W = 56, CELL_H = 32, CELL_GAP = 6, LANE = 14, GAP_W = 24, END_W = 40;
  const LINE_GAP = 8, ROW_PAD = 6, LABEL_W = 150, MIN_ROW = 76, OVERSCAN = 400;
  // The tallest the map's scrolled area is made; a taller map scrolls in proportion.
  const MAX_SCROLL = 8000000;

  const hex = (v, digits) => '0x' + v.toString(16).toUpperCase().padStart(digits, '0');
  const hexByte = (v) => v.toString(16).toUpperCase().padStart(2, '0');
  const on = (target, type, fn, options = {}) => target.addEventListener(type, fn, { ...options, signal });

  // ---- The program: entries, blocks and the records between entries ----
  const shownProgram = project.program;
  const prog = shownProgram ? shownProgram.file : null;
  const facts = prog ? prog.program() : null;  // null for a refused program
  const bytes = shownProgram ? shownProgram.bytes.subarray(Math.min(HEADER_SIZE, shownProgram.bytes.length)) : new Uint8Array(0);
  let N = 0;
  let offset = new Uint32Array(1024), step = new Uint16Array(1024), flags = new Uint8Array(1024);
  let open = new Int32Array(1024), code = new Uint8Array(1024), cls = new Uint8Array(1024), unmarked = new Uint8Array(1024);
  const grow = (a) => { const b = new a.constructor(a.length * 2); b.set(a); return b; };
  // Records between entries, each after the entry that stands before it (-1: ahead of the first entry).
  const between = [];
  const betweenAfter = new Map();
  const recordsEnd = prog ? prog.recordBatches((batch) => {
    for (let i = 0; i < batch.count; i++) {
      const use = batch.use(i);
      if (use === 0) {
        if (N === offset.length) {
          offset = grow(offset); step = grow(step); flags = grow(flags); open = grow(open);
          code = grow(code); cls = grow(cls); unmarked = grow(unmarked);
        }
        offset[N] = batch.offset(i);
        step[N] = batch.step(i) & 0xFFFF;
        flags[N] = batch.flags(i);
        open[N] = batch.open(i);
        code[N] = batch.code(i);
        cls[N] = batch.codeClass(i);
        unmarked[N] = batch.block(i) < 0 ? 1 : 0;
        N++;
      } else {
        const r = between.length;
        between.push({ offset: batch.offset(i), kind: use === 3 ? 1 : use === 4 ? 2 : 0, after: N - 1 });
        if (!betweenAfter.has(N - 1)) betweenAfter.set(N - 1, []);
        betweenAfter.get(N - 1).push(r);
      }
    }
  }) : null;
  // Blocks: from each BLK_START; entries past a block scan that failed make one last block of their own.
  const blockOf = new Int32Array(N);
  const blockFirst = [], blockLast = [];
  for (let i = 0; i < N; i++) {
    if ((flags[i] & BLK_START) || blockFirst.length === 0 || (unmarked[i] && !unmarked[i - 1])) blockFirst.push(i);
    blockOf[i] = blockFirst.length - 1;
    blockLast[blockFirst.length - 1] = i;
  }
  const B = blockFirst.length;
  const refusal = shownProgram ? shownProgram.refusal : null;
  const refused = refusal && refusal.status !== 0;
  // Where a refused program broke: the entry a block scan stopped at, or the damaged record.
  const brokeAtEntry = refused && refusal.place === 'entry' ? refusal.where - 1 : -1;
  const brokenBlock = (b) => refused && (unmarked[blockFirst[b]] === 1 || (brokeAtEntry >= 0 && blockOf[brokeAtEntry] === b));
  const classOf = (i) => CLASS_LETTERS[cls[i]] || 'c';

  function recordBytes(at) {
    const length = bytes[at] || 0;
    return bytes.subarray(at, Math.min(bytes.length, at + Math.max(length, 1)));
  }


// ---- The page: the files embedded in it by quorvane-dump html, or those a
// user opens or drops on it, read here by the module above. Nothing is
// fetched: the module and the files are in the page. ----
const $ = (id) => document.getElementById(id);
const esc = (s) => String(s).replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);

function fromBase64(text, out, at) {
  const bin = atob(text.replace(/\s+/g, ''));
  for (let i = 0; i < bin.length; i++) out[at + i] = bin.charCodeAt(i);
  return bin.length;
}

// The files the page carries: {name, bytes}, in the order given.
function embeddedFiles() {
  const files = [];
  for (const part of document.querySelectorAll('script.qv-file')) {
    const k = Number(part.dataset.file);
    if (!files[k]) files[k] = { name: part.dataset.name, bytes: new Uint8Array(Number(part.dataset.size)), at: 0 };
    files[k].at += fromBase64(part.textContent, files[k].bytes, files[k].at);
  }
  return files.filter(Boolean).map(({ name, bytes }) => ({ name, bytes }));
}

// Text from label and comment bytes in the page's encoding: padding (blanks,
// NULs) trimmed at the end, a byte that does not decode as \xNN, a backslash
// doubled so that it cannot be taken for one.
function decoderFor(encoding) {
  const labels = { cp932: 'shift_jis', 'cp-932': 'shift_jis', ascii: 'windows-1252', latin1: 'windows-1252' };
  const name = labels[String(encoding).toLowerCase()] || encoding;
  let fatal;
  try { fatal = new TextDecoder(name, { fatal: true }); } catch { fatal = new TextDecoder('utf-8', { fatal: true }); }
  const ascii = String(encoding).toLowerCase() === 'ascii';
  const sjis = fatal.encoding === 'shift_jis';
  const hexEscape = (b) => '\\x' + b.toString(16).toUpperCase().padStart(2, '0');
  return (bytes) => {
    let end = bytes.length;
    while (end > 0 && (bytes[end - 1] === 0x20 || bytes[end - 1] === 0)) end--;
    let out = '';
    for (let i = 0; i < end;) {
      const b = bytes[i];
      if (b < 0x80) { out += b === 0x5C ? '\\\\' : String.fromCharCode(b); i++; continue; }
      let done = false;
      // Windows' code page 932 has no character at 0x80, 0xA0 or 0xFD to 0xFF.
      if (!ascii && !(sjis && (b === 0x80 || b === 0xA0 || b >= 0xFD))) {
        for (let n = 1; n <= 4 && i + n <= end && !done; n++) {
          try {
            const text = fatal.decode(bytes.subarray(i, i + n));
            out += text.replace(/\\/g, '\\\\');
            i += n;
            done = true;
          } catch { /* a longer sequence, or none */ }
        }
      }
      if (!done) { out += hexEscape(b); i++; }
    }
    return out;
  };
}

// The printable text at the start of a program's header: its name.
function headerText(bytes) {
  let s = '';
  for (let i = 0; i < Math.min(bytes.length, 68); i++) {
    const b = bytes[i];
    if (b >= 0x20 && b < 0x7F) s += String.fromCharCode(b);
    else if (s.trim()) break;
    else s = '';
  }
  return s.trim();
}

// A program refused past its mark (a damaged record, a block that cannot be
// closed) is still a program: it is read as one to show where it broke.
const PROGRAM_DAMAGE = ['record_length_zero', 'record_cut', 'block_not_closed'];

// Every file read: {name, size, bytes, kind, file, refusal, verdicts}; the
// first of each kind is the one shown.
function readProject(qv, inputs) {
  const files = inputs.map(({ name, bytes }) => {
    let file = qv.open(bytes, { name });
    if (!file.kind) {
      const asProgram = file.verdicts.find((v) => v.kind === 'program');
      if (asProgram && PROGRAM_DAMAGE.includes(asProgram.refusal.code)) {
        const verdicts = file.verdicts;
        file.close();
        file = qv.open(bytes, { kind: 'program' });
        file.verdicts = verdicts;
      }
    }
    return { name, size: bytes.length, bytes, kind: file.kind, file, refusal: file.refusal, verdicts: file.verdicts };
  });
  const first = (kind) => files.find((f) => f.kind === kind) || null;
  return { files, program: first('program'), comment: first('comment'), parameter: first('parameter') };
}

// Of two programs, the old one: the one whose name says so (old, orig, bak,
// prev...), else the one modified earlier, else the first given.
const OLD_NAME = /(^|[^a-z])(old|orig|original|prev|previous|bak|backup|before)([^a-z]|$)/i;
function olderFirst(x, y) {
  const ox = OLD_NAME.test(x.name.replace(/^.*[\\/]/, '')), oy = OLD_NAME.test(y.name.replace(/^.*[\\/]/, ''));
  if (ox !== oy) return ox ? [x, y] : [y, x];
  if (x.modified && y.modified && x.modified !== y.modified) return x.modified < y.modified ? [x, y] : [y, x];
  return [x, y];
}

let shownProject = null, shownSignal = null;
// inputs: {name, bytes, modified?}; given: their order is old then new (the
// dumper's page), else it is told from their names and times.
function showFiles(qv, inputs, encoding, given) {
  const status = $('status');
  document.body.dataset.ready = 'false';
  try {
    const project = readProject(qv, inputs);
    project.encoding = encoding;
    project.decode = decoderFor(encoding);
    inputs.forEach((input, k) => { project.files[k].modified = input.modified; });
    const programs = project.files.filter((f) => f.kind === 'program');
    // Two programs: the second is compared with the first, side by side.
    project.pair = programs.length < 2 ? null : given ? programs.slice(0, 2) : olderFirst(programs[0], programs[1]);
    project.diffCache = {};
    if (shownSignal) shownSignal.abort();
    if (shownProject) for (const f of shownProject.files) f.file.close();
    shownProject = project;
    status.textContent = '';
    status.hidden = true;
    $('drop-help').hidden = inputs.length > 0;
    document.body.dataset.files = String(inputs.length);
    showView(qv, project.pair ? 'diff' : 'map');
  } catch (e) {
    status.hidden = false;
    status.className = 'refused';
    status.textContent = e instanceof QuorvaneMemoryError
      ? `These files are too large for this browser's memory: ${e.message}. Nothing is shown.`
      : `The files could not be shown: ${e.message}`;
    document.body.dataset.ready = 'true';
    throw e;
  }
}

// What the page shows of the files: 'map' (the map of the program, of the new
// one of two), 'old' (the map of the old one), or 'diff' (the two side by side).
function showView(qv, view) {
  const project = shownProject;
  const pair = project.pair;
  if (shownSignal) shownSignal.abort();
  shownSignal = new AbortController();
  document.body.dataset.ready = 'false';
  if (pair) project.program = view === 'old' ? pair[0] : pair[1];
  document.body.dataset.view = pair ? view : 'map';
  $('views').hidden = !pair;
  $('diff').hidden = !pair || view !== 'diff';
  $('search').hidden = !$('diff').hidden;  // the search finds in a map
  if (pair) {
    const base = (f) => esc(f.name.replace(/^.*[\\/]/, ''));
    const tabs = [['diff', `Side by side: ${base(pair[0])} → ${base(pair[1])}`], ['old', `Map of ${base(pair[0])} (old)`],
      ['map', `Map of ${base(pair[1])} (new)`]];
    $('views').querySelector('.tabs').innerHTML = tabs.map(([v, label]) =>
      `<button type="button" role="tab" data-view="${v}" aria-selected="${v === view}">${label}</button>`).join('');
  }
  showProject(project, qv, shownSignal.signal);
  if (pair && view === 'diff') {
    $('blocks').hidden = true;
    document.body.dataset.ready = 'false';
    try {
      showDiff(pair, qv, shownSignal.signal, project.diffCache);
    } catch (e) {
      if (!(e instanceof QuorvaneMemoryError)) throw e;
      $('diff-body').hidden = true;
      $('diff-refusal').hidden = false;
      $('diff-refusal').textContent = `The two programs are too large to compare in this browser's memory: ${e.message}.`;
    } finally {
      document.body.dataset.ready = 'true';
    }
  }
}

async function startViewer() {
  const wasm = new Uint8Array(Math.ceil($('qv-wasm').textContent.length * 3 / 4));
  const qv = new Quorvane(await WebAssembly.compile(wasm.subarray(0, fromBase64($('qv-wasm').textContent, wasm, 0))));
  const about = document.getElementById('qv-project');
  const encoding = about ? JSON.parse(about.textContent).encoding || 'utf-8' : 'utf-8';
  const opened = async (list) => {
    const inputs = await Promise.all(Array.from(list, async (f) => ({
      name: f.name, bytes: new Uint8Array(await f.arrayBuffer()), modified: f.lastModified })));
    if (inputs.length) showFiles(qv, inputs, encoding, false);
  };
  $('pick').addEventListener('change', (ev) => { opened(ev.target.files); ev.target.value = ''; });
  document.addEventListener('dragover', (ev) => { ev.preventDefault(); document.body.classList.add('dropping'); });
  document.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
  document.addEventListener('drop', (ev) => {
    ev.preventDefault();
    document.body.classList.remove('dropping');
    if (ev.dataTransfer && ev.dataTransfer.files.length) opened(ev.dataTransfer.files);
  });
  $('views').addEventListener('click', (ev) => {
    const tab = ev.target.closest('[data-view]');
    if (tab && shownProject) showView(qv, tab.dataset.view);
  });
  $('swap').addEventListener('click', () => {
    if (!shownProject || !shownProject.pair) return;
    shownProject.pair.reverse();
    shownProject.diffCache = {};
    showView(qv, document.body.dataset.view === 'old' ? 'map' : document.body.dataset.view === 'map' ? 'old' : 'diff');
  });
  showFiles(qv, embeddedFiles(), encoding, true);
}

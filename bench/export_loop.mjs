// The export worker (the built bundle's own, as the editor starts it) in a loop: started, sent an
// estimate the way the editor sends one, its file awaited and made into the text the page hands
// on, ended; PDF and Excel in turn, as the soak exports. Run in three web views, each with its own
// display, profile and keyring:
//   program  the program itself;
//   floor′   build/morvex-floor --program-settings: a bare web view with the program's settings and
//            none of its pages' code running beyond the worker;
//   no JIT   the program with JavaScriptCore's JIT off (JSC_useJIT=0), everything else the same.
// A view with extra environment is named with it: program+JSC_useDFGJIT=0.
// Prints the low points of each web process's anonymous memory per stretch of exports, and the
// highest it reached. To tell what the web process keeps:
//   --per-worker N  one worker for N exports (it may outlive a stretch) instead of one for each;
//   --end close     the worker ends itself (self.close) instead of being terminated;
//   --synthetic KB  a stand-in worker that builds nothing and answers with a text of KB kilobytes
//                   (--as-bytes: the text's bytes, handed over), to weigh the replies alone;
//   --churn MB      MB of short-lived objects made on the page after each stretch, so that the
//                   page's collector runs: what it frees was garbage, not a leak;
//   --settle S      seconds waited after each stretch (1.5); --smaps DIR  the web process's
//                   /proc smaps after each stretch, to see which mappings grow.
//   bench/export_loop.sh [--exports N] [--every N] [--only program,floor,nojit] [the options above]
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { MORVEX } from '../tests/e2e/native/webdriver.mjs';
import { close, commOf, descendants, launch, processMemory, ROOT, sleep, startStub } from './harness.mjs';

const { values: opts } = parseArgs({
  options: {
    exports: { type: 'string', default: '200' },
    every: { type: 'string', default: '40' },
    only: { type: 'string', default: 'program,floor,nojit' },
    smaps: { type: 'string' },
    'per-worker': { type: 'string', default: '1' },
    end: { type: 'string', default: 'terminate' },
    settle: { type: 'string', default: '1.5' },
    synthetic: { type: 'string' },
    churn: { type: 'string', default: '0' },
    'as-bytes': { type: 'boolean', default: false },
  },
});
const EXPORTS = Number(opts.exports);
const EVERY = Math.max(1, Number(opts.every));
const PER_WORKER = Math.max(1, Number(opts['per-worker']));
if (!['terminate', 'close'].includes(opts.end)) throw new Error('--end: terminate or close');

const VIEWS = {
  program: { label: 'program', binary: MORVEX, args: [], env: {} },
  floor: { label: 'floor′', binary: join(ROOT, 'build', 'morvex-floor'), args: ['--program-settings'], env: {} },
  nojit: { label: 'no JIT', binary: MORVEX, args: [], env: { JSC_useJIT: '0' } },
};
// A view may be given extra environment: program+JSC_useFTLJIT=0 is the program with that set.
const views = opts.only.split(',').map((spec) => {
  const [k, ...extra] = spec.split('+');
  if (!VIEWS[k]) throw new Error(`--only: no view ${k}`);
  if (!extra.length) return VIEWS[k];
  const env = { ...VIEWS[k].env, ...Object.fromEntries(extra.map((e) => e.split('='))) };
  return { ...VIEWS[k], label: extra.map((e) => e.replace(/^JSC_/, '')).join(' '), env };
});

const workerFile = readdirSync(join(ROOT, 'dist', 'assets')).find((f) => /^builder\.worker-.+\.js$/.test(f));
if (!workerFile) throw new Error('no export worker in dist/assets: run scripts/build');

// The estimate the soak exports, with the figures the program would have priced.
const panel = (over) => ({
  id: 1, panel_type: 'side', material_code: 'LDSP_16_white', width: 2400, depth: 600, thickness: 16, quantity: 2,
  edge_pattern: '1000', edge_material: null, area_m2: 1.44, cost_per_m2: 1850, edge_cost: 120, total_cost: 5449, notes: null,
  ...over,
});
const DETAILS = {
  project: {
    id: 1, user_id: '1', name: 'Шкаф для выгрузок', description: '', status: 'draft',
    created_at: '2026-01-05 23:30:00', updated_at: '2026-01-05 23:30:00', total_materials_cost: 15000,
    total_hardware_cost: 2800, labor_percent: 25, retail_multiplier: 1, total_cost: 22250,
    linked_model_id: null, linked_dsl_json: null,
  },
  panels: [panel(), panel({ id: 2, panel_type: 'door', material_code: 'MDF_18', width: 596, depth: 2396, thickness: 18, edge_pattern: '1111' })],
  hardware: [{ id: 1, hardware_code: 'Blum_110', description: 'Петля', category: 'hinge', quantity: 8, cost_per_unit: 350, total_cost: 2800, notes: null }],
};

// One stretch of exports in the page: each a worker of its own (unless --per-worker), as an estimate
// opened, exported and left does (the editor has it load the PDF builder ahead, then sends the
// lines, then the rest).
const STRETCH = `
  const [url, from, count, details, perWorker, ending, total, synthetic, asBytes] = args;
  // A stand-in worker that builds nothing and answers with a text of the given size.
  const standIn = synthetic && URL.createObjectURL(new Blob([
    'onmessage = (e) => { if (!e.data.format) return; const text = String(e.data.id).padEnd(' + synthetic * 1024 + ', "QUJD");' +
      (asBytes ? 'const bytes = new TextEncoder().encode(text); postMessage({ id: e.data.id, base64: bytes }, [bytes.buffer]); };'
               : 'postMessage({ id: e.data.id, base64: text }); };')], { type: 'text/javascript' }));
  // A worker ended by self.close() runs the bundle from a module that closes it when asked.
  const start = () => {
    if (standIn) return new Worker(standIn);
    if (ending !== 'close') return new Worker(url, { type: 'module' });
    const src = 'import ' + JSON.stringify(new URL(url, location.href).href) + ';' +
      'self.addEventListener("message", (e) => { if (e.data && e.data.close) self.close(); });';
    return new Worker(URL.createObjectURL(new Blob([src], { type: 'text/javascript' })), { type: 'module' });
  };
  const stop = async (w) => {
    if (ending !== 'close') return w.terminate();
    w.postMessage({ close: true });
  };
  // A worker kept for several exports may outlive the stretch.
  let w = window.exportLoopWorker ?? null;
  for (let n = from; n < from + count; n++) {
    const format = n % 2 ? 'pdf' : 'excel';
    const fresh = !w;
    if (fresh) w = start();
    const reply = await new Promise((resolve, reject) => {
      // The file's base64 as the page takes it: a text, or its ASCII bytes made into one.
      const text = (d) => (d.base64 instanceof Uint8Array ? { ...d, base64: new TextDecoder().decode(d.base64) } : d);
      w.onmessage = (e) => e.data.id === n && resolve(text(e.data));
      w.onerror = (e) => reject(new Error(e.message));
      if (fresh) w.postMessage({ id: 0, prepare: true });
      w.postMessage({ id: n, panels: details.panels });
      w.postMessage({ id: n, hardware: details.hardware });
      w.postMessage({ id: n, format, details: { ...details, panels: [], hardware: [] }, now: Date.now() });
    });
    if ((n + 1) % perWorker === 0 || n + 1 === total) {
      await stop(w);
      w = null;
    }
    window.exportLoopWorker = w;
    if (!reply.base64) throw new Error('export ' + n + ': ' + reply.error);
    await new Promise((r) => setTimeout(r, 50));
  }
  return true;`;

const mb = (kb) => `${(kb / 1024).toFixed(1)} MB`;
const stub = await startStub();
const table = [];
try {
  for (const view of views) {
    const run = await launch({ binary: view.binary, args: view.args, env: view.env }, stub.url);
    const s = run.session;
    let low = Infinity;
    let high = 0;
    let sampler;
    try {
      await s.waitFor('document.readyState === "complete"', 30000);
      await s.call('POST', '/timeouts', { script: 600000 });
      await sleep(2000);
      const ui = descendants(run.driver.pid).find((p) => /^morvex/.test(commOf(p) ?? ''));
      const web = descendants(ui ?? -1).find((p) => commOf(p) === 'WebKitWebProces');
      if (!web) throw new Error(`${view.label}: no web process`);
      const row = { label: view.label, start: processMemory(web).anon, lows: [], high: 0 };
      sampler = setInterval(() => {
        const m = processMemory(web);
        if (m) low = Math.min(low, m.anon);
        if (m) high = Math.max(high, m.anon);
      }, 100);
      const started = Date.now();
      for (let from = 0; from < EXPORTS; from += EVERY) {
        low = Infinity;
        await s.page(STRETCH, [`/assets/${workerFile}`, from, Math.min(EVERY, EXPORTS - from), DETAILS, PER_WORKER, opts.end, EXPORTS, Number(opts.synthetic ?? 0), opts['as-bytes']]);
        // Short-lived objects made on the page after the stretch, enough to have its collector run.
        if (Number(opts.churn))
          await s.run('let keep = 0; for (let i = 0; i < arguments[0] * 128; i++) keep += new Array(1024).fill(i).length; return keep;', [Number(opts.churn)]);
        await sleep(Number(opts.settle) * 1000); // what the process gives back once the stretch is over
        row.lows.push(low);
        if (opts.smaps) {
          mkdirSync(opts.smaps, { recursive: true });
          const name = `${view.label.replace(/[^\w=]+/g, '_')}-${String(from + EVERY).padStart(4, '0')}.smaps`;
          writeFileSync(join(opts.smaps, name), readFileSync(`/proc/${web}/smaps`));
        }
      }
      row.minutes = (Date.now() - started) / 60000;
      row.high = high;
      table.push(row);
      console.error(`${view.label}: ${row.lows.map(mb).join(', ')}`);
    } finally {
      clearInterval(sampler);
      await close(run).catch(() => undefined);
    }
  }
} finally {
  stub.stop();
}

console.log(`the export worker (${workerFile}) started, sent an estimate and ended ${EXPORTS} times in each view, PDF and Excel in turn;`);
console.log('low points of the web process\'s anonymous memory after each stretch of exports:');
const stretches = table[0]?.lows.map((_, i) => `${i * EVERY + 1}–${Math.min((i + 1) * EVERY, EXPORTS)}`) ?? [];
console.log(`${'exports'.padEnd(12)} ${table.map((r) => r.label.padStart(10)).join(' ')}`);
console.log(`${'at start'.padEnd(12)} ${table.map((r) => mb(r.start).padStart(10)).join(' ')}`);
stretches.forEach((name, i) => console.log(`${name.padEnd(12)} ${table.map((r) => mb(r.lows[i]).padStart(10)).join(' ')}`));
const rise = (r) => ((r.lows.at(-1) - r.lows[0]) / (EXPORTS - EVERY)) * 100;
if (stretches.length > 1)
  console.log(`${'per 100'.padEnd(12)} ${table.map((r) => `${rise(r) >= 0 ? '+' : ''}${(rise(r) / 1024).toFixed(1)} MB`.padStart(10)).join(' ')}`);
console.log(`${'highest'.padEnd(12)} ${table.map((r) => mb(r.high).padStart(10)).join(' ')}`);
console.log(`${'minutes'.padEnd(12)} ${table.map((r) => r.minutes.toFixed(1).padStart(10)).join(' ')}`);

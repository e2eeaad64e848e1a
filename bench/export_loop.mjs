// The export worker (the built bundle's own, as the editor starts it) in a loop: started, sent an
// estimate the way the editor sends one, its file awaited, ended; PDF and Excel in turn, as the soak
// exports. Run in three web views, each with its own display, profile and keyring:
//   program  the program itself;
//   floor′   build/morvex-floor --program-settings: a bare web view with the program's settings and
//            none of its pages' code running beyond the worker;
//   no JIT   the program with JavaScriptCore's JIT off (JSC_useJIT=0), everything else the same.
// Prints the low points of each web process's anonymous memory per stretch of exports. Where the
// program and the floor rise alike and the no-JIT row stays flat, what the web process keeps after
// each worker is the engine's, not the pages'.
//   bench/export_loop.sh [--exports N] [--every N] [--only program,floor,nojit]
import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { MORVEX } from '../tests/e2e/native/webdriver.mjs';
import { close, commOf, descendants, launch, processMemory, ROOT, sleep, startStub } from './harness.mjs';

const { values: opts } = parseArgs({
  options: {
    exports: { type: 'string', default: '200' },
    every: { type: 'string', default: '40' },
    only: { type: 'string', default: 'program,floor,nojit' },
  },
});
const EXPORTS = Number(opts.exports);
const EVERY = Math.max(1, Number(opts.every));

const VIEWS = {
  program: { label: 'program', binary: MORVEX, args: [], env: {} },
  floor: { label: 'floor′', binary: join(ROOT, 'build', 'morvex-floor'), args: ['--program-settings'], env: {} },
  nojit: { label: 'no JIT', binary: MORVEX, args: [], env: { JSC_useJIT: '0' } },
};
const views = opts.only.split(',').map((k) => {
  if (!VIEWS[k]) throw new Error(`--only: no view ${k}`);
  return VIEWS[k];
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

// One stretch of exports in the page: each a worker of its own, as an estimate opened, exported
// and left does (the editor has it load the PDF builder ahead, then sends the lines, then the rest).
const STRETCH = `
  const [url, from, count, details] = args;
  for (let n = from; n < from + count; n++) {
    const format = n % 2 ? 'pdf' : 'excel';
    const w = new Worker(url, { type: 'module' });
    const reply = await new Promise((resolve, reject) => {
      w.onmessage = (e) => e.data.id === n && resolve(e.data);
      w.onerror = (e) => reject(new Error(e.message));
      w.postMessage({ id: 0, prepare: true });
      w.postMessage({ id: n, panels: details.panels });
      w.postMessage({ id: n, hardware: details.hardware });
      w.postMessage({ id: n, format, details: { ...details, panels: [], hardware: [] }, now: Date.now() });
    });
    w.terminate();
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
    let sampler;
    try {
      await s.waitFor('document.readyState === "complete"', 30000);
      await s.call('POST', '/timeouts', { script: 600000 });
      await sleep(2000);
      const ui = descendants(run.driver.pid).find((p) => /^morvex/.test(commOf(p) ?? ''));
      const web = descendants(ui ?? -1).find((p) => commOf(p) === 'WebKitWebProces');
      if (!web) throw new Error(`${view.label}: no web process`);
      const row = { label: view.label, start: processMemory(web).anon, lows: [] };
      sampler = setInterval(() => {
        const m = processMemory(web);
        if (m) low = Math.min(low, m.anon);
      }, 100);
      const started = Date.now();
      for (let from = 0; from < EXPORTS; from += EVERY) {
        low = Infinity;
        await s.page(STRETCH, [`/assets/${workerFile}`, from, Math.min(EVERY, EXPORTS - from), DETAILS]);
        await sleep(1500); // what the process gives back once the stretch is over
        row.lows.push(low);
      }
      row.minutes = (Date.now() - started) / 60000;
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
console.log(`${'minutes'.padEnd(12)} ${table.map((r) => r.minutes.toFixed(1).padStart(10)).join(' ')}`);

// What the program costs the machine beside two floors, measured side by side in one run; run it
// with bench/cost.sh. The floors are build/morvex-floor, one web view over the same pages with a
// bare reply channel: once at WebKit's defaults ("floor"), once with the program's own web-view
// settings ("floor′", --program-settings). The program is measured with its own settings
// ("program") and kept at WebKit's defaults ("defaults", MORVEX_WEBVIEW_DEFAULTS=1). Every start
// has a profile, a keyring and a display of its own; each row says on which screen, with what
// focused, it was measured.
//
// Environment: COST_PAIRS (cold/warm start pairs, default 5), COST_IDLE (rounds that also measure
// idle memory, default 3), COST_CPU (rounds that also measure idle CPU, default 2), COST_CPU_S
// (seconds of each idle-CPU window, default 15), COST_EXPORTS (timed exports of each kind, default 4).
import { spawnSync } from 'node:child_process';
import { readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';
import { MORVEX } from '../tests/e2e/native/webdriver.mjs';
import {
  ROOT,
  clickText,
  close,
  cpuOver,
  descendants,
  fileWhole,
  launch,
  makeUser,
  median,
  memoryKb,
  signIn,
  sleep,
  startStub,
  until,
  where,
} from './harness.mjs';

const FLOOR = join(ROOT, 'build', 'morvex-floor');
const PAIRS = Math.max(1, Number(process.env.COST_PAIRS) || 5);
const IDLE = Math.min(PAIRS, Math.max(0, Number(process.env.COST_IDLE ?? 3)));
const CPU = Math.min(IDLE, Math.max(0, Number(process.env.COST_CPU ?? 2)));
const CPU_S = Math.max(5, Number(process.env.COST_CPU_S) || 15);
const EXPORTS = Math.max(0, Number(process.env.COST_EXPORTS ?? 4));

const VARIANTS = [
  { name: 'floor', binary: FLOOR, args: [], env: {} },
  { name: 'floor′', binary: FLOOR, args: ['--program-settings'], env: {} },
  { name: 'program', binary: MORVEX, args: [], env: { MORVEX_WEBVIEW_DEFAULTS: '' } },
  { name: 'defaults', binary: MORVEX, args: [], env: { MORVEX_WEBVIEW_DEFAULTS: '1' } },
];
const isFloor = (v) => v.binary === FLOOR;

// ---- one start -------------------------------------------------------------------------------

const paintScript = `
  const p = performance.getEntriesByType('paint');
  const e = p.find((x) => x.name === 'first-contentful-paint') ?? p[0];
  return e ? { origin: performance.timeOrigin, at: e.startTime } : null;`;

// A start of the variant; resolves once its page has painted, with the time from just before the
// session request (the driver starts the program then) to the first contentful paint.
async function start(variant, stub) {
  const run = await launch(variant, stub.url);
  try {
    for (;;) {
      let paint = null;
      try {
        paint = await run.session.run(paintScript);
      } catch {
        /* still loading */
      }
      if (paint) {
        run.paintedAt = paint.origin + paint.at;
        run.fcp = run.paintedAt - run.t0;
        return run;
      }
      if (Date.now() - run.t0 > 30000) throw new Error(`${variant.name}: no paint within 30 s`);
      await sleep(5);
    }
  } catch (e) {
    await close(run);
    throw e;
  }
}

async function untilAfterPaint(run, ms) {
  const wait = run.paintedAt + ms - Date.now();
  if (wait > 0) await sleep(wait);
}

// Sequential calls, timed in batches inside the page (its clock ticks coarsely); the first batch
// warms up and is not counted. The floor's bare channel echoes; the program answers a trivial command.
async function roundTrip(run, variant, calls = 500) {
  const call = isFloor(variant)
    ? `await window.webkit.messageHandlers.floor.postMessage('x')`
    : `await window.__MORVEX__.invoke('plugin:app|version', {})`;
  await run.session.waitFor(isFloor(variant) ? 'true' : '!!window.__MORVEX__');
  const batch = 50;
  const per = await run.session.page(
    `const out = [];
     for (let b = 0; b <= args[0]; b++) {
       const t0 = performance.now();
       for (let i = 0; i < args[1]; i++) ${call};
       if (b > 0) out.push((performance.now() - t0) / args[1]);
     }
     return out;`,
    [Math.ceil(calls / batch), batch],
  );
  return median(per);
}

// ---- the run ---------------------------------------------------------------------------------

const KEYS = ['cold', 'warm', 'pssSign', 'ussSign', 'pssChat', 'ussChat', 'cpuFocused', 'cpuBlurred', 'cpuChat', 'xFocused', 'xBlurred', 'xChat', 'rt'];
const results = Object.fromEntries(VARIANTS.map((v) => [v.name, Object.fromEntries(KEYS.map((k) => [k, []]))]));
// Where each measurement was taken, as read from the page: key → variant → set of "path, focus".
const measuredOn = Object.fromEntries(KEYS.map((k) => [k, Object.fromEntries(VARIANTS.map((v) => [v.name, new Set()]))]));
const note = (key, variant, text) => measuredOn[key][variant.name].add(text);

async function measureIdle(run, variant, r, stub, round) {
  const session = run.session;
  const procs = () => descendants(run.driver.pid);
  await untilAfterPaint(run, 10000);
  // Memory of every process of the start, noted with where the page stands.
  const memory = async (pssKey, ussKey) => {
    const on = await where(session);
    const mem = memoryKb(procs());
    r[pssKey].push(mem.pss);
    r[ussKey].push(mem.uss);
    note(pssKey, variant, on);
    note(ussKey, variant, on);
  };
  await memory('pssSign', 'ussSign');
  if (round < CPU) {
    note('cpuFocused', variant, await where(session));
    const focused = await cpuOver(procs(), run.x.proc.pid, CPU_S);
    r.cpuFocused.push(focused.cpu);
    r.xFocused.push(focused.x);
    await session.run('document.activeElement?.blur();');
    await sleep(1000);
    note('cpuBlurred', variant, await where(session));
    const blurred = await cpuOver(procs(), run.x.proc.pid, CPU_S);
    r.cpuBlurred.push(blurred.cpu);
    r.xBlurred.push(blurred.x);
  }
  if (isFloor(variant)) return;
  const email = `bench${round}-${variant.name}@example.com`;
  await makeUser(stub.url, email);
  await signIn(session, stub.url, email);
  await session.run('document.activeElement?.blur();');
  await sleep(10000);
  await memory('pssChat', 'ussChat');
  if (round < CPU) {
    note('cpuChat', variant, await where(session));
    const c = await cpuOver(procs(), run.x.proc.pid, CPU_S);
    r.cpuChat.push(c.cpu);
    r.xChat.push(c.x);
  }
}

// The exports in the program: an estimate of 1,000 lines (nine in ten panels) opened in the
// editor, each export chosen from its menu, timed from the click on the format to the whole file
// on disk where the save dialog answered.
const TYPES = ['side', 'top', 'bottom', 'back', 'shelf', 'door', 'facade', 'divider'];
const CODES = ['Blum_110', 'Tandem_450', 'Handle_128', 'Leg_100', 'SH_F18'];
const ESTIMATE = 'Кухня угловая 3200×2400×600';

async function timeExports(stub) {
  const out = { pdf: [], xlsx: [] };
  const dir = join(ROOT, 'build', 'bench-export');
  rmSync(dir, { recursive: true, force: true });
  spawnSync('mkdir', ['-p', dir]);
  const file = join(dir, 'export.out');
  const run = await start({ binary: MORVEX, args: [], env: { MORVEX_TEST_DIALOG_PATH: file } }, stub);
  const s = run.session;
  try {
    const email = 'bench-export@example.com';
    const user = await makeUser(stub.url, email);
    await signIn(s, stub.url, email);
    await s.invoke('boq_create_project', {
      userId: user.id,
      name: ESTIMATE,
      description: '',
      panels: Array.from({ length: 900 }, (_, i) => ({
        panel_type: TYPES[i % TYPES.length],
        material_code: 'LDSP_16_white',
        width: 300 + (i % 17) * 25,
        depth: 400 + (i % 11) * 50,
        thickness: 16,
        quantity: 1 + (i % 4),
        edge_pattern: '1111',
      })),
      hardware: Array.from({ length: 100 }, (_, i) => ({
        hardware_code: CODES[i % CODES.length],
        quantity: 2 + (i % 6),
        cost_per_unit: 0,
        description: `Фурнитура позиция ${i + 1}, комплект с крепежом`,
      })),
      laborPercent: 25,
    });
    await clickText(s, 'Смета (BOQ)', 'aside nav');
    await s.waitFor(`[...document.querySelectorAll('main h2')].some((h) => h.textContent.includes(${JSON.stringify(ESTIMATE)}))`);
    await s.run(
      `[...document.querySelectorAll('main h2')].find((h) => h.textContent.includes(arguments[0])).click();`,
      [ESTIMATE],
    );
    await s.waitFor(`[...document.querySelectorAll('main button')].some((b) => b.textContent.includes('Экспорт'))`, 30000);
    await sleep(1000);
    const kinds = [
      ['pdf', 'PDF'],
      ['xlsx', 'Excel'],
    ];
    for (let i = 0; i < EXPORTS + 1; i++) {
      for (const [kind, label] of kinds) {
        rmSync(file, { force: true });
        await clickText(s, 'Экспорт', 'main');
        await s.waitFor('document.querySelector(\'[role="menu"]\')');
        const t0 = Date.now();
        await clickText(s, label, '[role="menu"]');
        await until(`the ${label} export`, () => fileWhole(file, kind), 60000, 5);
        out[kind].push(Date.now() - t0);
        await sleep(500);
      }
    }
  } finally {
    await close(run);
    rmSync(dir, { recursive: true, force: true });
  }
  return out;
}

const stub = await startStub();
const startedAt = Date.now();
let exportTimes = null;
try {
  for (let round = 0; round < PAIRS; round++) {
    for (const variant of VARIANTS) {
      const r = results[variant.name];
      let run = await start(variant, stub);
      r.cold.push(run.fcp);
      note('cold', variant, await where(run.session));
      await close(run);
      run = await start(variant, stub);
      r.warm.push(run.fcp);
      note('warm', variant, await where(run.session));
      try {
        note('rt', variant, await where(run.session));
        r.rt.push(await roundTrip(run, variant));
        if (round < IDLE) await measureIdle(run, variant, r, stub, round);
      } finally {
        await close(run);
      }
    }
    process.stderr.write(`cost: round ${round + 1}/${PAIRS} done after ${((Date.now() - startedAt) / 1000).toFixed(0)} s\n`);
  }
  if (EXPORTS > 0) exportTimes = await timeExports(stub);
} finally {
  stub.stop();
}

// ---- the report ------------------------------------------------------------------------------

const fmt = (x, unit, digits = 1) => (x == null ? 'n/a' : `${x.toFixed(digits)} ${unit}`);
const ratio = (a, b) => (a == null || b == null || b === 0 ? 'n/a' : `${(a / b).toFixed(2)}×`);
const med = (name, key, scale = 1) => {
  const m = median(results[name][key]);
  return m == null ? null : m * scale;
};

// One row: the two floors, the program with its ratio to each, the program at WebKit's defaults
// with its ratio to the default floor. `floorKey` names the floors' measurement where they cannot
// be on the program's screen.
function row(label, key, unit, digits, scale = 1, floorKey = key, onKey = key, onFloorKey = floorKey) {
  const f = med('floor', floorKey, scale);
  const f2 = med('floor′', floorKey, scale);
  const p = med('program', key, scale);
  const d = med('defaults', key, scale);
  console.log(
    `${label.padEnd(46)} ${fmt(f, unit, digits).padStart(10)} ${fmt(f2, unit, digits).padStart(10)} ${fmt(p, unit, digits).padStart(10)} ${ratio(p, f).padStart(7)} ${ratio(p, f2).padStart(7)} ${fmt(d, unit, digits).padStart(10)} ${ratio(d, f).padStart(7)}`,
  );
  // Where it was measured, as read from the page at the time.
  const seen = (name, k) => [...measuredOn[k][name]].join(' | ') || '—';
  const sides = VARIANTS.map((v) => [v.name, seen(v.name, isFloor(v) ? onFloorKey : onKey)]);
  const same = sides.every(([, s]) => s === sides[0][1]);
  console.log(`${''.padEnd(4)}on: ${same ? `${sides[0][1]} (every side)` : sides.map(([n, s]) => `${n} ${s}`).join('; ')}`);
}

console.log(
  `\ncost of the program beside two floors; medians of ${PAIRS} cold/warm start pairs (each start its own profile and keyring), idle memory over ${IDLE} and idle CPU (${CPU_S} s windows) over ${CPU} of them`,
);
console.log('floor: a bare web view over the same pages at WebKit\'s defaults; floor′: the same view with the program\'s own web-view settings');
console.log(
  `${''.padEnd(46)} ${'floor'.padStart(10)} ${'floor′'.padStart(10)} ${'program'.padStart(10)} ${'÷floor'.padStart(7)} ${'÷floor′'.padStart(7)} ${'defaults'.padStart(10)} ${'÷floor'.padStart(7)}`,
);
row('start → first contentful paint, cold', 'cold', 'ms', 0);
row('start → first contentful paint, warm', 'warm', 'ms', 0);
row('idle memory (PSS), sign-in page, +10 s', 'pssSign', 'MB', 1, 1 / 1024);
row('  private part (USS), sign-in page', 'ussSign', 'MB', 1, 1 / 1024);
row('idle memory (PSS), signed in (floors: sign-in)', 'pssChat', 'MB', 1, 1 / 1024, 'pssSign');
row('  private part (USS), signed in (floors: sign-in)', 'ussChat', 'MB', 1, 1 / 1024, 'ussSign');
row(`idle CPU, sign-in page, field focused`, 'cpuFocused', '%', 2);
row('  (the display server meanwhile)', 'xFocused', '%', 2, 1, 'xFocused', 'cpuFocused', 'cpuFocused');
row(`idle CPU, sign-in page, nothing focused`, 'cpuBlurred', '%', 2);
row('  (the display server meanwhile)', 'xBlurred', '%', 2, 1, 'xBlurred', 'cpuBlurred', 'cpuBlurred');
row('idle CPU, signed in, polls running (floors: sign-in)', 'cpuChat', '%', 2, 1, 'cpuBlurred');
row('  (the display server meanwhile)', 'xChat', '%', 2, 1, 'xBlurred', 'cpuChat', 'cpuBlurred');
row('round trip page → native → page', 'rt', 'ms', 3);
console.log("(the floors' round trip is their bare reply channel; the floors cannot sign in, so the signed-in rows set the program on /chat beside the floors on the sign-in page with the same focus)");

const p = (key, scale = 1) => med('program', key, scale);
const f2 = (key, scale = 1) => med('floor′', key, scale);
const over = (a, b) => (a == null || b == null || b === 0 ? 'n/a' : `${((a / b - 1) * 100).toFixed(0)} %`);
console.log(
  `goal: the program's own pages and bridge add at most 10 % over floor′ (the same view with the same settings): start cold ${over(p('cold'), f2('cold'))}, warm ${over(p('warm'), f2('warm'))}; idle PSS on the sign-in page ${over(p('pssSign'), f2('pssSign'))}, USS ${over(p('ussSign'), f2('ussSign'))}; idle CPU with a focused field ${over(p('cpuFocused'), f2('cpuFocused'))}, with none ${over(p('cpuBlurred'), f2('cpuBlurred'))}`,
);
console.log(
  'memory samples (PSS MB, sign-in | signed in): ' +
    VARIANTS.map((v) => `${v.name} ${results[v.name].pssSign.map((k) => (k / 1024).toFixed(0)).join(' ')} | ${results[v.name].pssChat.map((k) => (k / 1024).toFixed(0)).join(' ') || '—'}`).join('; '),
);
console.log('(PSS shares each library among every process on the machine that maps it, so other WebKit programs running meanwhile lower it; USS is the part no other process shares)');

console.log('\nexports in the program, estimate of 1,000 lines open in the editor: the click on the format → the whole file on disk');
if (exportTimes) {
  const show = (label, xs, goal, loading) => {
    const [first, ...rest] = xs;
    console.log(
      `${label.padEnd(6)} first ${fmt(first, 'ms', 0)} (${loading} loading), then median ${fmt(median(rest), 'ms', 0)} of ${rest.length}, worst ${fmt(rest.length ? Math.max(...rest) : null, 'ms', 0)} — goal < ${goal} ms`,
    );
  };
  show('PDF', exportTimes.pdf, 1500, 'its code and fonts');
  show('Excel', exportTimes.xlsx, 500, 'its code');
} else {
  console.log('not measured (COST_EXPORTS=0)');
}

console.log('\nin-process figures');
const bazis = spawnSync(join(ROOT, 'build', 'bazis_status_bench'), ['500', '200'], { encoding: 'utf8' });
process.stdout.write(bazis.stdout || `bazis_status: n/a (${bazis.stderr})\n`);
const boq = spawnSync(join(ROOT, 'build', 'boq_bench'), [], { encoding: 'utf8' });
process.stdout.write(boq.stdout || `boq: n/a (${boq.stderr})\n`);

const html = readFileSync(join(ROOT, 'dist', 'index.html'), 'utf8');
const main = html.match(/<script[^>]*type="module"[^>]*src="([^"]+)"/)?.[1];
if (main) {
  const bytes = readFileSync(join(ROOT, 'dist', main.replace(/^\//, '')));
  const br = brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
  console.log(`main script ${main}: ${(bytes.length / 1024).toFixed(1)} kB plain (budget 360 kB), ${(br / 1024).toFixed(1)} kB Brotli`);
}

// What the program costs the machine beside the floor (build/morvex-floor: one web view at its
// default settings over the same pages), measured side by side in one run. Run it with
// bench/cost.sh. The program is measured twice: with its own web-view settings ("program") and
// kept at the floor's defaults ("defaults", MORVEX_WEBVIEW_DEFAULTS=1).
//
// Environment: COST_PAIRS (cold/warm start pairs, default 5), COST_IDLE (rounds that also measure
// idle memory, default 3), COST_CPU (rounds that also measure 30 s of idle CPU, default 2).
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { brotliCompressSync, constants } from 'node:zlib';
import { Driver, Session, makeHome, MORVEX, ROOT, sleep } from '../tests/e2e/native/webdriver.mjs';

const FLOOR = join(ROOT, 'build', 'morvex-floor');
const PAIRS = Math.max(1, Number(process.env.COST_PAIRS) || 5);
const IDLE = Math.min(PAIRS, Math.max(0, Number(process.env.COST_IDLE ?? 3)));
const CPU = Math.min(IDLE, Math.max(0, Number(process.env.COST_CPU ?? 2)));
const TICK = Number(spawnSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).stdout) || 100;

const VARIANTS = [
  { name: 'floor', binary: FLOOR, env: {} },
  { name: 'program', binary: MORVEX, env: { MORVEX_WEBVIEW_DEFAULTS: '' } },
  { name: 'defaults', binary: MORVEX, env: { MORVEX_WEBVIEW_DEFAULTS: '1' } },
];

const median = (xs) => {
  const s = xs.filter((x) => x != null && Number.isFinite(x)).sort((a, b) => a - b);
  if (!s.length) return null;
  const m = Math.floor(s.length / 2);
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};

// ---- processes -------------------------------------------------------------------------------

function parentsMap() {
  const map = new Map();
  for (const p of readdirSync('/proc')) {
    if (!/^\d+$/.test(p)) continue;
    try {
      const stat = readFileSync(`/proc/${p}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!map.has(ppid)) map.set(ppid, []);
      map.get(ppid).push(Number(p));
    } catch {
      /* gone */
    }
  }
  return map;
}

// Everything the driver started: the program and its WebKit processes (the driver not counted).
function descendants(pid) {
  const kids = parentsMap();
  const out = [];
  const queue = [...(kids.get(pid) ?? [])];
  while (queue.length) {
    const p = queue.shift();
    out.push(p);
    queue.push(...(kids.get(p) ?? []));
  }
  return out;
}

// PSS and, less swayed by other programs that share the same libraries, the private part (USS).
function memoryKb(pids, label) {
  let pss = 0;
  let uss = 0;
  for (const p of pids) {
    try {
      const text = readFileSync(`/proc/${p}/smaps_rollup`, 'utf8');
      const kb = (k) => Number(text.match(new RegExp(`^${k}:\\s+(\\d+) kB`, 'm'))?.[1] ?? 0);
      pss += kb('Pss');
      uss += kb('Private_Clean') + kb('Private_Dirty');
      if (process.env.COST_VERBOSE) {
        const comm = readFileSync(`/proc/${p}/comm`, 'utf8').trim();
        process.stderr.write(`  ${label}: ${comm} pss ${kb('Pss')} kB, private ${kb('Private_Clean') + kb('Private_Dirty')} kB\n`);
      }
    } catch {
      /* gone */
    }
  }
  return { pss, uss };
}

function cpuTicks(pids) {
  const out = new Map();
  for (const p of pids) {
    try {
      const stat = readFileSync(`/proc/${p}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      out.set(p, Number(f[11]) + Number(f[12]));
    } catch {
      /* gone */
    }
  }
  return out;
}

// ---- a display and the stand-in service ------------------------------------------------------

function startXvfb() {
  return new Promise((ok, fail) => {
    const proc = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'], {
      stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
    });
    let text = '';
    proc.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) ok({ proc, display: `:${text.trim()}` });
    });
    proc.on('exit', (code) => fail(new Error(`Xvfb ended (${code})`)));
  });
}

function startStub() {
  return new Promise((ok, fail) => {
    const proc = spawn('node', [join(ROOT, 'tools/service-stub/server.js'), '--port', '0'], {
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    const lines = createInterface({ input: proc.stdout });
    lines.once('line', (line) => {
      const m = line.match(/listening on (\S+)/);
      if (m) ok({ proc, url: m[1] });
      else fail(new Error(`service stub: ${line}`));
    });
    lines.on('line', () => {}); // keep reading the sign-in links it prints
    proc.on('exit', (code) => fail(new Error(`service stub ended (${code})`)));
  });
}

async function waitGone(pids, ms = 5000) {
  const end = Date.now() + ms;
  while (Date.now() < end && pids.some((p) => existsSync(`/proc/${p}`))) await sleep(50);
  for (const p of pids.filter((p) => existsSync(`/proc/${p}`))) {
    try {
      process.kill(p, 'SIGKILL');
    } catch {
      /* gone */
    }
  }
}

// ---- one start -------------------------------------------------------------------------------

const paintScript = `
  const p = performance.getEntriesByType('paint');
  const e = p.find((x) => x.name === 'first-contentful-paint') ?? p[0];
  return e ? { origin: performance.timeOrigin, at: e.startTime } : null;`;

// Starts a variant under its own display; resolves once its page has painted, with the time from
// just before the session request (the driver starts the program then) to the first contentful paint.
async function launch(variant, home, stub) {
  const x = await startXvfb();
  const env = { ...home.env, DISPLAY: x.display, MORVEX_SERVICE_URL: stub.url, ...variant.env };
  let driver;
  try {
    driver = await Driver.start(env);
    const t0 = Date.now();
    const s = await driver.call('POST', '/session', {
      capabilities: {
        alwaysMatch: { 'webkitgtk:browserOptions': { binary: variant.binary, args: ['--automation'] } },
      },
    });
    const session = new Session(driver, s.sessionId);
    for (;;) {
      let paint = null;
      try {
        paint = await session.run(paintScript);
      } catch {
        /* still loading */
      }
      if (paint) {
        const paintedAt = paint.origin + paint.at;
        return { x, driver, session, fcp: paintedAt - t0, paintedAt };
      }
      if (Date.now() - t0 > 30000) throw new Error(`${variant.name}: no paint within 30 s`);
      await sleep(5);
    }
  } catch (e) {
    driver?.stop();
    x.proc.kill();
    throw e;
  }
}

async function close(run) {
  const pids = descendants(run.driver.proc.pid);
  await run.session.close();
  run.driver.stop();
  await waitGone(pids);
  run.x.proc.kill();
  await new Promise((r) => (run.x.proc.exitCode != null ? r() : run.x.proc.once('exit', r)));
}

async function untilAfterPaint(run, ms) {
  const wait = run.paintedAt + ms - Date.now();
  if (wait > 0) await sleep(wait);
}

// Sequential calls, timed in batches inside the page (its clock ticks coarsely); the first batch
// warms up and is not counted. The floor's bare channel echoes; the program answers a trivial command.
async function roundTrip(run, variant, calls = 500) {
  const call =
    variant.name === 'floor'
      ? `await window.webkit.messageHandlers.floor.postMessage('x')`
      : `await window.__MORVEX__.invoke('plugin:app|version', {})`;
  await run.session.waitFor(variant.name === 'floor' ? 'true' : '!!window.__MORVEX__');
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

let signIns = 0;
const post = (stub, path, body, token) =>
  fetch(`${stub.url}${path}`, {
    method: 'POST',
    headers: { 'content-type': 'application/json', ...(token ? { authorization: `Bearer ${token}` } : {}) },
    body: JSON.stringify(body ?? {}),
  }).then((r) => r.json());

async function linkToken(stub, email) {
  await post(stub, '/auth/request', { email });
  const outbox = await (await fetch(`${stub.url}/__test/outbox?email=${encodeURIComponent(email)}`)).json();
  return outbox.items.at(-1).token;
}

// A user who has passed the questionnaire (so the page stays on /chat), signed in by a link.
async function signIn(run, stub) {
  const email = `bench${++signIns}@example.com`;
  const { sessionToken } = await post(stub, '/auth/verify', { token: await linkToken(stub, email), deviceId: 'bench' });
  await post(stub, '/standards/skip', {}, sessionToken);
  const token = await linkToken(stub, email);
  await run.session.run(`location.assign('/index.html?token=' + encodeURIComponent(arguments[0]));`, [token]);
  await run.session.waitFor('location.pathname === "/chat" && !!document.querySelector("aside, nav")', 20000);
}

// ---- the run ---------------------------------------------------------------------------------

const results = Object.fromEntries(
  VARIANTS.map((v) => [v.name, { cold: [], warm: [], pssStart: [], pssChat: [], ussStart: [], ussChat: [], cpuStart: [], cpu: [], xcpu: [], rt: [] }]),
);

// CPU of the given processes (and the display server) over `seconds`, in % of one core.
async function cpuOver(run, pids, seconds) {
  const a = cpuTicks(pids);
  const xa = cpuTicks([run.x.proc.pid]);
  await sleep(seconds * 1000);
  const b = cpuTicks(pids);
  const xb = cpuTicks([run.x.proc.pid]);
  let used = 0;
  for (const [p, t] of b) if (a.has(p)) used += t - a.get(p);
  const x = (xb.get(run.x.proc.pid) ?? 0) - (xa.get(run.x.proc.pid) ?? 0);
  return { cpu: (used / TICK / seconds) * 100, x: (x / TICK / seconds) * 100 };
}

async function measureIdle(run, variant, r, stub, round) {
  await untilAfterPaint(run, 10000);
  const procs = () => descendants(run.driver.proc.pid);
  const start = memoryKb(procs(), `${variant.name} start page`);
  r.pssStart.push(start.pss);
  r.ussStart.push(start.uss);
  if (variant.name === 'floor') {
    if (round < CPU) {
      const c = await cpuOver(run, procs(), 30);
      r.cpuStart.push(c.cpu);
      r.cpu.push(c.cpu);
      r.xcpu.push(c.x);
    }
    return;
  }
  if (round < CPU) r.cpuStart.push((await cpuOver(run, procs(), 15)).cpu);
  await signIn(run, stub);
  await sleep(10000);
  const chat = memoryKb(procs(), `${variant.name} /chat`);
  r.pssChat.push(chat.pss);
  r.ussChat.push(chat.uss);
  if (round < CPU) {
    const c = await cpuOver(run, procs(), 30);
    r.cpu.push(c.cpu);
    r.xcpu.push(c.x);
  }
}

const stub = await startStub();
const startedAt = Date.now();
try {
  for (let round = 0; round < PAIRS; round++) {
    for (const variant of VARIANTS) {
      const r = results[variant.name];
      const home = makeHome();
      try {
        let run = await launch(variant, home, stub);
        r.cold.push(run.fcp);
        await close(run);
        run = await launch(variant, home, stub);
        r.warm.push(run.fcp);
        try {
          r.rt.push(await roundTrip(run, variant));
          if (round < IDLE) await measureIdle(run, variant, r, stub, round);
        } finally {
          await close(run);
        }
      } finally {
        rmSync(home.home, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
      }
    }
    process.stderr.write(`cost: round ${round + 1}/${PAIRS} done after ${((Date.now() - startedAt) / 1000).toFixed(0)} s\n`);
  }
} finally {
  stub.proc.kill();
}

// ---- the report ------------------------------------------------------------------------------

const fmt = (x, unit, digits = 1) => (x == null ? 'n/a' : `${x.toFixed(digits)} ${unit}`);
const ratio = (a, b) => (a == null || b == null || b === 0 ? 'n/a' : `${(a / b).toFixed(2)}×`);
const floor = results.floor;

function row(label, key, unit, digits, scale = 1, floorKey = key) {
  const f = median(floor[floorKey]);
  const cells = VARIANTS.map((v) => {
    const m = median(results[v.name][key]);
    return m == null ? 'n/a' : m * scale;
  });
  const fv = f == null ? null : f * scale;
  const [fl, pr, df] = cells;
  console.log(
    `${label.padEnd(44)} ${fmt(fv, unit, digits).padStart(12)} ${fmt(typeof pr === 'number' ? pr : null, unit, digits).padStart(12)} ${ratio(typeof pr === 'number' ? pr : null, fv).padStart(7)} ${fmt(typeof df === 'number' ? df : null, unit, digits).padStart(12)} ${ratio(typeof df === 'number' ? df : null, fv).padStart(7)}`,
  );
  void fl;
}

console.log(`\ncost of the program beside the floor; medians of ${PAIRS} cold/warm start pairs, idle memory over ${IDLE} and idle CPU over ${CPU} of them`);
console.log(`${''.padEnd(44)} ${'floor'.padStart(12)} ${'program'.padStart(12)} ${'ratio'.padStart(7)} ${'defaults'.padStart(12)} ${'ratio'.padStart(7)}`);
row('start → first contentful paint, cold', 'cold', 'ms', 0);
row('start → first contentful paint, warm', 'warm', 'ms', 0);
row('idle memory (PSS), start page, +10 s', 'pssStart', 'MB', 1, 1 / 1024);
row('idle memory (PSS), signed in on /chat', 'pssChat', 'MB', 1, 1 / 1024, 'pssStart');
row('  private part (USS), start page', 'ussStart', 'MB', 1, 1 / 1024);
row('  private part (USS), signed in on /chat', 'ussChat', 'MB', 1, 1 / 1024, 'ussStart');
row('idle CPU over 30 s, signed in on /chat', 'cpu', '%', 2);
row('  idle CPU on the start page (15 s)', 'cpuStart', '%', 2);
row('  (the display server meanwhile)', 'xcpu', '%', 2);
row('round trip page → native → page', 'rt', 'ms', 3);
console.log('(the floor on /chat: its start page; the floor\'s round trip: its bare reply channel)');
console.log('memory samples (PSS MB, start page | /chat): ' +
  VARIANTS.map((v) => `${v.name} ${results[v.name].pssStart.map((k) => (k / 1024).toFixed(0)).join(' ')} | ${results[v.name].pssChat.map((k) => (k / 1024).toFixed(0)).join(' ')}`).join('; '));
console.log('(PSS shares each library among every process on the machine that maps it, so other WebKit programs running meanwhile lower it; USS is the part no other process shares)');

console.log('\nin-process figures');
const bazis = spawnSync(join(ROOT, 'build', 'bazis_status_bench'), ['500', '200'], { encoding: 'utf8' });
process.stdout.write(bazis.stdout || `bazis_status: n/a (${bazis.stderr})\n`);
const boq = spawnSync(join(ROOT, 'build', 'boq_bench'), [], { encoding: 'utf8' });
process.stdout.write(boq.stdout || `boq: n/a (${boq.stderr})\n`);
const exportBench = join(ROOT, 'bench', 'export_bench.mjs');
if (existsSync(exportBench)) {
  const ex = spawnSync('node', [exportBench, '3'], { encoding: 'utf8', cwd: ROOT });
  process.stdout.write(ex.stdout || `PDF / XLSX export: n/a (${ex.stderr.trim().split('\n').at(-1)})\n`);
} else {
  console.log('PDF export of an estimate of 1,000 lines: n/a (exports not built)');
  console.log('XLSX export of an estimate of 1,000 lines: n/a (exports not built)');
}

const html = readFileSync(join(ROOT, 'dist', 'index.html'), 'utf8');
const main = html.match(/<script[^>]*type="module"[^>]*src="([^"]+)"/)?.[1];
if (main) {
  const bytes = readFileSync(join(ROOT, 'dist', main.replace(/^\//, '')));
  const br = brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
  console.log(`main script ${main}: ${(bytes.length / 1024).toFixed(1)} kB plain (budget 360 kB), ${(br / 1024).toFixed(1)} kB Brotli`);
}

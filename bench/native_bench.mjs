// Figures of the real program under WebKitWebDriver (run it with bench/native_bench.sh):
//  - the round trip of a trivial command, page → native → page, timed inside the page;
//  - cold start to first paint: each run starts the program afresh, in a fresh home, and takes the
//    time from just before the session request to the pages' first paint.
//
// usage: node native_bench.mjs [CALLS] [STARTS]      (defaults 500 and 7)
//   MORVEX_BIN names the program (default build/morvex).
import { Driver, Session, makeHome, MORVEX, sleep } from '../tests/e2e/native/webdriver.mjs';
import { readFileSync, readdirSync, rmSync } from 'node:fs';

const calls = Math.max(1, Number(process.argv[2]) || 500);
const starts = Math.max(1, Number(process.argv[3]) || 7);
const binary = process.env.MORVEX_BIN || MORVEX;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const pct = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * p))];
const ms = (x) => (x == null ? '     -' : x.toFixed(2).padStart(8));

async function launch(driver) {
  const s = await driver.call('POST', '/session', {
    capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: ['--automation'] } } },
  });
  return new Session(driver, s.sessionId);
}

// Processes of this run's program still alive: found by the private home in their environment.
function programsOf(home) {
  const found = [];
  for (const pid of readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const env = readFileSync(`/proc/${pid}/environ`, 'utf8');
      const exe = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[0];
      if (exe === binary && env.includes(`XDG_RUNTIME_DIR=${home}/run\0`)) found.push(Number(pid));
    } catch {
      /* gone, or not ours to read */
    }
  }
  return found;
}

// The program normally ends with its session; one that outlives it would skew the next figures
// and keep this script waiting on the driver's output, so it is ended and reported.
async function endLeftovers(home) {
  for (let i = 0; i < 30 && programsOf(home).length; i++) await sleep(100);
  const left = programsOf(home);
  for (const pid of left) {
    console.error(`native_bench: the program (pid ${pid}) outlived its session; ending it`);
    process.kill(pid, 'SIGTERM');
  }
}

// One program for the whole run, a private home so that no other instance answers in its place.
async function withProgram(fn) {
  const home = makeHome();
  const driver = await Driver.start(home.env);
  let session;
  try {
    return await fn(driver, (s) => (session = s));
  } finally {
    await session?.close();
    driver.stop();
    await endLeftovers(home.home);
    // The program may still be writing its caches while it exits.
    try {
      rmSync(home.home, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
    } catch {
      /* a leftover temporary folder is harmless */
    }
  }
}

async function roundTrip() {
  return withProgram(async (driver, keep) => {
    const session = keep(await launch(driver));
    await session.waitFor('document.readyState === "complete" && !!window.__MORVEX__');
    // Sequential calls, timed in batches: the page's clock ticks in whole milliseconds. The first
    // batch warms the road up and is not counted.
    const batch = 10;
    const batches = await session.page(
      `const out = [];
       for (let b = 0; b <= args[0]; b++) {
         const t0 = performance.now();
         for (let i = 0; i < args[1]; i++) await window.__MORVEX__.invoke('plugin:app|version', {});
         if (b > 0) out.push(performance.now() - t0);
       }
       return out;`,
      [Math.ceil(calls / batch), batch],
    );
    const per = batches.map((t) => t / batch);
    const total = batches.reduce((a, b) => a + b, 0);
    console.log(
      `round trip plugin:app|version, ${batches.length * batch} sequential calls in batches of ${batch}: ` +
        `median ${median(per).toFixed(3)} ms per call (batch p90 ${pct(per, 0.9).toFixed(3)} ms, ` +
        `mean ${(total / (batches.length * batch)).toFixed(3)} ms)`,
    );
  });
}

// The page's paint entries and its navigation start on the wall clock, or null before they exist.
const paintScript = `
  const p = performance.getEntriesByType('paint');
  if (!p.length) return null;
  const at = (n) => p.find((e) => e.name === n)?.startTime;
  return { origin: performance.timeOrigin, fp: at('first-paint'), fcp: at('first-contentful-paint') };`;

async function coldStart() {
  return withProgram(async (driver, keep) => {
    const t0 = Date.now();
    const session = keep(await launch(driver));
    const sessionMs = Date.now() - t0;
    for (;;) {
      let paint = null;
      try {
        paint = await session.run(paintScript);
      } catch {
        /* the pages are still loading */
      }
      if (paint) {
        const seen = Date.now() - t0;
        // WebKit reports only first-contentful-paint; a first-paint entry counts where there is one.
        const first = paint.fp ?? paint.fcp;
        return { sessionMs, seen, wall: paint.origin + first - t0, nav: paint.origin - t0, fp: paint.fp, fcp: paint.fcp };
      }
      if (Date.now() - t0 > 30000) throw new Error('no paint entry within 30 s');
      await sleep(5);
    }
  });
}

await roundTrip();

const runs = [];
for (let i = 0; i < starts; i++) runs.push(await coldStart());
console.log(`cold start to first paint, ${starts} fresh starts (ms; launch = just before POST /session):`);
console.log('  run   session  navigation  first-paint  first-contentful  launch→paint  paint seen');
runs.forEach((r, i) =>
  console.log(
    `  ${String(i + 1).padStart(3)}  ${ms(r.sessionMs)}    ${ms(r.nav)}     ${ms(r.fp)}          ${ms(r.fcp)}      ${ms(r.wall)}    ${ms(r.seen)}`,
  ),
);
const col = (k) => runs.map((r) => r[k]).filter((x) => x != null);
const med = (k) => (col(k).length ? median(col(k)).toFixed(1) : 'n/a');
console.log(
  `median: launch→first paint ${med('wall')} ms (seen by polling at ${med('seen')} ms); ` +
    `page first-paint ${med('fp')} ms, first-contentful-paint ${med('fcp')} ms after navigation start; ` +
    `navigation started ${med('nav')} ms after launch`,
);

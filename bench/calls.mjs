// The program's own process over many command calls from the pages, beside the floor′ (a bare web
// view with the program's web-view settings and a reply channel that echoes) taking as many
// messages of the same shape. Prints the low point of each process's anonymous memory after each
// batch of calls. The floor′'s channel is WebKit's script messages: each becomes a string in a
// JavaScript context of the receiving process, which its collector frees only now and then, so it
// climbs by a few hundred bytes a call and drops back when that runs. The program's calls travel
// as bytes on its own scheme: what stays after a batch is what the calls keep.
// --pad N carries a text of N characters in each call, as an exported file does.
// Run it with bench/calls.sh [--batches N] [--calls N] [--pause SECONDS] [--cmd NAME] [--pad N].
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { MORVEX } from '../tests/e2e/native/webdriver.mjs';
import { close, launch, lowOver, programProcesses, ROOT, sleep, startStub } from './harness.mjs';

const { values: opts } = parseArgs({
  options: {
    batches: { type: 'string', default: '10' },
    calls: { type: 'string', default: '3000' },
    pause: { type: 'string', default: '6' },
    cmd: { type: 'string', default: 'bazis_status' },
    pad: { type: 'string', default: '0' },
  },
});
const BATCHES = Number(opts.batches);
const CALLS = Number(opts.calls);
const PAUSE_MS = Number(opts.pause) * 1000;

const TARGETS = [
  {
    name: 'program',
    binary: MORVEX,
    args: [],
    call: `try { await window.__MORVEX__.invoke(${JSON.stringify(opts.cmd)}, { pad }); } catch (e) {}`,
  },
  {
    name: 'floor′',
    binary: join(ROOT, 'build', 'morvex-floor'),
    args: ['--program-settings'],
    // A message as long as the program's own: command, key, headers and arguments.
    call: `await window.webkit.messageHandlers.floor.postMessage(JSON.stringify({ cmd: ${JSON.stringify(opts.cmd)}, key: 'k'.repeat(36), headers: {}, args: JSON.stringify({ pad }) }));`,
  },
];

const signed = (kb) => `${kb >= 0 ? '+' : ''}${kb} kB`;

const stub = await startStub();
try {
  console.log(`calls: ${BATCHES} batches of ${CALLS} calls (${opts.cmd}), the low point of the process's anonymous memory over ${opts.pause} s after each`);
  for (const t of TARGETS) {
    const run = await launch({ binary: t.binary, args: t.args }, stub.url);
    try {
      const s = run.session;
      await s.waitFor('document.readyState === "complete"', 30000);
      await s.call('POST', '/timeouts', { script: 600000 });
      await sleep(3000);
      const { ui, web } = programProcesses(run);
      if (!ui || !web) throw new Error(`${t.name}: its processes were not found`);
      const [startUi, startWeb] = await lowOver([ui, web], 5000);
      console.log(`${t.name}: at rest ${startUi} kB (web process ${startWeb} kB)`);
      const lows = [];
      let prev = startUi;
      for (let b = 1; b <= BATCHES; b++) {
        const began = Date.now();
        await s.page(`const pad = 'x'.repeat(${Number(opts.pad)}); for (let i = 0; i < ${CALLS}; i++) { ${t.call} }`);
        const took = Date.now() - began;
        const [low, lowWeb] = await lowOver([ui, web], PAUSE_MS);
        lows.push(low);
        console.log(
          `  batch ${String(b).padStart(2)}: ${CALLS} calls in ${took} ms, low ${low} kB (${signed(low - prev)}); web process ${lowWeb} kB`,
        );
        prev = low;
      }
      // The collector's drops come every few batches: the lows after the first batch lie in a band,
      // whose lower edge rises only by what the calls keep for good.
      const later = lows.slice(1);
      const half = Math.floor(later.length / 2);
      const kept = half > 0 ? Math.min(...later.slice(half)) - Math.min(...later.slice(0, half)) : 0;
      console.log(
        `${t.name}: lows after the first batch between ${Math.min(...later)} and ${Math.max(...later)} kB; ` +
          `lowest of the second half against the first: ${signed(kept)} over ${half * CALLS} calls`,
      );
    } finally {
      await close(run).catch(() => undefined);
    }
  }
} finally {
  stub.stop();
}

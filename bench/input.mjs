// What a user's typing and clicking keeps in the program's own process. Key presses and clicks go
// through the display's own input (XTest) into a text field, in batches; after each batch the
// low point of the window's process's anonymous memory is taken. Four windows, each on a display,
// with a profile and a keyring of its own:
//   program  the program on its sign-in page, typing into the e-mail field;
//   floor′   build/morvex-floor --program-settings: a bare web view with the program's settings
//            over the same pages, none of the program's own code in its process;
//   floor    the same at WebKit's defaults;
//   GTK      build/morvex-floor --no-web-view: the same window with a GTK text entry, no WebKit.
// What the floors keep per key press, and the GTK window does not, is WebKit's own handling of
// input events. In WebKitGTK 2.50 every key press and release and every mouse press and release
// leaves a 48-byte UserInitiatedAction in a per-page hash map of the window's process
// (WebProcessProxy::recordUserGestureAuthorizationToken), dropped only when a window.open verified
// against them consumes the page's map (a preference, off by default) or when the web process goes
// away; the map's table doubling shows as the larger steps. The program turns the check on and
// opens, and refuses, such a window every 256 events. What it keeps then is the undo steps of the
// field's edits (WebKit keeps every one until a document of the page changes, which the pages bring
// about only when the screen changes, and the bench stays on one): a few bytes per event, as its
// WebKit objects live on the C library's allocator, whose free space takes the churn.
//   bench/input.sh [--batches N] [--keys N] [--only program,floor′,floor,gtk]
import { spawn } from 'node:child_process';
import { rmSync } from 'node:fs';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { MORVEX } from '../tests/e2e/native/webdriver.mjs';
import {
  close,
  commOf,
  descendants,
  displayInput,
  launch,
  lowOver,
  makeHome,
  programProcesses,
  ROOT,
  sleep,
  startStub,
  startXvfb,
  stopXvfb,
} from './harness.mjs';

const { values: opts } = parseArgs({
  options: {
    batches: { type: 'string', default: '8' },
    keys: { type: 'string', default: '1200' },
    only: { type: 'string', default: 'program,floor′,floor,gtk' },
  },
});
const BATCHES = Math.max(2, Number(opts.batches));
// A round: a click into the field, ten letters, select all and delete (12 key presses).
const ROUNDS = Math.max(1, Math.round(Number(opts.keys) / 12));
const FLOOR = join(ROOT, 'build', 'morvex-floor');

const VIEWS = {
  program: { binary: MORVEX, args: [] },
  'floor′': { binary: FLOOR, args: ['--program-settings'] },
  floor: { binary: FLOOR, args: [] },
  gtk: { binary: FLOOR, args: ['--no-web-view'], label: 'GTK' },
};
const chosen = opts.only.split(',').map((k) => {
  if (!VIEWS[k]) throw new Error(`--only: no window ${k}`);
  return { name: VIEWS[k].label ?? k, ...VIEWS[k] };
});

/** A web view started through the driver; the field is the page's first text field. */
async function startWebView(view, stub) {
  const run = await launch({ binary: view.binary, args: view.args }, stub.url);
  const s = run.session;
  await s.waitFor('document.readyState === "complete" && !!document.querySelector("input")', 30000);
  await sleep(2000);
  const { ui } = programProcesses(run);
  if (!ui) throw new Error(`${view.name}: its process was not found`);
  const at = await s.run(
    'const r = document.querySelector("input").getBoundingClientRect(); return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];',
  );
  return { pid: ui, input: displayInput(run.env.DISPLAY, ui), at, stop: () => close(run) };
}

/**
 * The GTK window needs no driver: it is started on a display of its own inside a session bus of
 * its own, as the web views are (the toolkit's accessibility bridge goes with the bus).
 */
async function startGtk(view) {
  const home = makeHome();
  const x = await startXvfb();
  const proc = spawn(join(ROOT, 'scripts', 'with-keyring'), [view.binary, ...view.args], {
    env: { ...home.env, DISPLAY: x.display },
    stdio: 'ignore',
  });
  const stop = async () => {
    const window = descendants(proc.pid).find((p) => commOf(p) === 'morvex-floor');
    if (window) process.kill(window);
    await new Promise((r) => (proc.exitCode != null || proc.signalCode != null ? r() : proc.once('exit', r)));
    await stopXvfb(x);
    rmSync(home.home, { recursive: true, force: true });
  };
  try {
    let pid;
    let input;
    for (const end = Date.now() + 20000; !input; await sleep(200)) {
      try {
        pid = descendants(proc.pid).find((p) => commOf(p) === 'morvex-floor');
        input = displayInput(x.display, pid);
      } catch (e) {
        if (Date.now() > end) throw e;
      }
    }
    await sleep(2000);
    return { pid, input, at: [640, 400], stop };
  } catch (e) {
    await stop();
    throw e;
  }
}

function typeRounds({ input, at }) {
  const { window, xdotool } = input;
  for (let i = 0; i < ROUNDS; i++) {
    xdotool('mousemove', '--window', window, at[0], at[1], 'click', '1');
    xdotool('type', '--delay', '2', 'abcdefghij');
    xdotool('key', '--delay', '2', 'ctrl+a', 'BackSpace');
  }
}

const signed = (kb) => `${kb >= 0 ? '+' : ''}${kb} kB`;

const stub = await startStub();
try {
  console.log(
    `input: ${BATCHES} batches of ${ROUNDS * 12} key presses and ${ROUNDS} clicks through the display into a text field; ` +
      "the low point of the window's process's anonymous memory over 3 s after each",
  );
  for (const view of chosen) {
    const w = view.name === 'GTK' ? await startGtk(view) : await startWebView(view, stub);
    try {
      const [rest] = await lowOver([w.pid], 3000);
      const lows = [];
      for (let b = 1; b <= BATCHES; b++) {
        typeRounds(w);
        lows.push((await lowOver([w.pid], 3000))[0]);
      }
      const { keys, clicks } = w.input.count;
      // The first batch warms the field and the page up; the slope is taken over the others.
      const per1000 = Math.round(((lows.at(-1) - lows[0]) / ((BATCHES - 1) * ROUNDS * 13)) * 1000);
      console.log(
        `${view.name.padEnd(8)} at rest ${rest} kB; after each batch ${lows.map((l, i) => signed(l - (i ? lows[i - 1] : rest))).join(' ')}; ` +
          `${keys} keys and ${clicks} clicks in all; after the first batch ${signed(per1000)} per 1,000 input events`,
      );
    } finally {
      await w.stop().catch(() => undefined);
    }
  }
} finally {
  stub.stop();
}

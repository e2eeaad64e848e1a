// What drawing a screen keeps in the web process, with none of the pages' code at work: the markup
// of four screens (history, standards, settings, billing, as the signed-in program shows them) is
// set into the page, painted, cleared and painted again, over and over, by the same script in
//   floor′   build/morvex-floor --program-settings: a bare web view with the program's settings;
//   program  the program, on its sign-in page.
// Prints each web process's low points after each stretch of rounds. Where both rise alike, what
// stays is WebKit's own for the elements drawn, not the program's; the soak's screens part keeps
// the same kind of memory while the pages' JavaScript heap stays flat.
//   bench/renders.sh [--stretches N] [--rounds N] [--only floor,program]
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { MORVEX } from '../tests/e2e/native/webdriver.mjs';
import { clickText, close, launch, lowOver, makeUser, programProcesses, ROOT, signIn, sleep, startStub } from './harness.mjs';

const { values: opts } = parseArgs({
  options: {
    stretches: { type: 'string', default: '8' },
    rounds: { type: 'string', default: '50' },
    only: { type: 'string', default: 'floor,program' },
  },
});
const STRETCHES = Math.max(2, Number(opts.stretches));
const ROUNDS = Math.max(1, Number(opts.rounds));
const VIEWS = {
  floor: { name: 'floor′', binary: join(ROOT, 'build', 'morvex-floor'), args: ['--program-settings'] },
  program: { name: 'program', binary: MORVEX, args: [] },
};
const views = opts.only.split(',').map((k) => {
  if (!VIEWS[k]) throw new Error(`--only: no view ${k}`);
  return VIEWS[k];
});
const SCREENS = [
  ['История', '/history'],
  ['Стандарты', '/standards'],
  ['Настройки', '/settings'],
  ['Биллинг', '/billing'],
];

// Each round draws every screen's markup and clears it, each change to the next frame.
const ROUNDS_SCRIPT = `
  const [markup, rounds] = arguments;
  const host = document.createElement('main');
  host.className = 'flex-1 overflow-hidden';
  document.body.appendChild(host);
  const painted = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  for (let i = 0; i < rounds; i++)
    for (const html of markup) {
      host.innerHTML = html;
      await painted();
      host.textContent = '';
      await painted();
    }
  host.remove();
`;

/** The screens' markup as the signed-in program draws it. */
async function screensMarkup(stub) {
  const run = await launch({ binary: MORVEX }, stub.url);
  try {
    const s = run.session;
    await s.waitFor('document.readyState === "complete" && !!window.__MORVEX__', 30000);
    await makeUser(stub.url, 'renders@example.com');
    await signIn(s, stub.url, 'renders@example.com');
    const markup = [];
    for (const [label, path] of SCREENS) {
      await clickText(s, label, 'aside nav');
      await s.waitFor(`location.pathname === ${JSON.stringify(path)} && document.querySelector("main").children.length > 0`);
      await sleep(1500); // the service's answers drawn
      markup.push(await s.run('return document.querySelector("main").innerHTML;'));
    }
    return markup;
  } finally {
    await close(run).catch(() => undefined);
  }
}

const mb = (kb) => (kb / 1024).toFixed(1);
const stub = await startStub();
try {
  const markup = await screensMarkup(stub);
  console.log(
    `renders: ${STRETCHES} stretches of ${ROUNDS} rounds, each round the markup of ${SCREENS.map((s) => s[1]).join(', ')} ` +
      `(${markup.map((m) => `${(m.length / 1024).toFixed(1)} kB`).join(', ')}) drawn and cleared; the web process's low points, MB`,
  );
  for (const view of views) {
    const run = await launch({ binary: view.binary, args: view.args }, stub.url);
    try {
      const s = run.session;
      await s.waitFor('document.readyState === "complete"', 30000);
      await sleep(3000);
      const { web } = programProcesses(run);
      if (!web) throw new Error(`${view.name}: no web process`);
      const lows = await lowOver([web], 2000);
      for (let i = 0; i < STRETCHES; i++) {
        await s.page(ROUNDS_SCRIPT, [markup, ROUNDS]);
        // What the process holds once the stretch is over.
        lows.push(...(await lowOver([web], 2000)));
      }
      // The first stretch warms the view up; the slope is taken over the others.
      const per = ((lows.at(-1) - lows[1]) / ((STRETCHES - 1) * ROUNDS * SCREENS.length)) * 1000;
      console.log(
        `${view.name.padEnd(8)} at rest ${mb(lows[0])}, after each stretch ${lows.slice(1).map(mb).join(' ')}; after the first stretch ${per >= 0 ? '+' : ''}${(per / 1024).toFixed(1)} MB per 1,000 screens drawn`,
      );
    } finally {
      await close(run).catch(() => undefined);
    }
  }
} finally {
  stub.stop();
}

// A working day in the real program, over and over: a model generated in a new chat, handed to an
// estimate, a line changed, the estimate exported (PDF and Excel in turn), archived, every screen
// visited, the chat deleted. Prints the low points of the private memory of the program's own
// process and of its web process for each stretch of cycles: their anonymous memory, which only
// they allocate (the private pages of shared libraries come and go with other programs), and the
// pages' JavaScript heap after its latest full collection, which is what the pages keep alive.
// Run it with bench/soak.sh [--minutes N] [--every N] [--cycles N] [--only PARTS] [--screens PATHS]
// [--input display|driver] [--binary PATH]. The loop clicks and types through the display's own
// input, as a user would (--input driver: through the driver's simulated clicks instead). Each
// stretch says how many key presses and clicks it sent.
// --only keeps some parts of the loop, to tell which one grows: chat (a new chat, a generation,
// the chat deleted), estimate (the hand-over, a changed line, archived), export, screens. An export
// without the estimate part exports one estimate made at the start, opened from the list each time.
// --screens keeps some of the screens part's screens (their paths, such as /chat,/billing).
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { MORVEX } from '../tests/e2e/native/webdriver.mjs';
import {
  click,
  clickLabel,
  clickText,
  close,
  fileWhole,
  launch,
  makeUser,
  post,
  processMemory,
  programProcesses,
  signIn,
  sleep,
  startStub,
  typeOver,
  until,
  useDisplayInput,
} from './harness.mjs';

const { values: opts } = parseArgs({
  options: {
    minutes: { type: 'string', default: '20' },
    every: { type: 'string', default: '100' },
    cycles: { type: 'string', default: '0' },
    binary: { type: 'string', default: MORVEX },
    only: { type: 'string', default: 'chat,estimate,export,screens' },
    input: { type: 'string', default: 'display' },
    screens: { type: 'string' },
  },
});
const PARTS = new Set(opts.only.split(','));
for (const p of PARTS) if (!['chat', 'estimate', 'export', 'screens'].includes(p)) throw new Error(`--only: no part ${p}`);
if (PARTS.has('estimate') && !PARTS.has('chat')) throw new Error('--only: the estimate part needs the chat part');
const MINUTES = Number(opts.minutes);
const EVERY = Math.max(1, Number(opts.every));
const MAX_CYCLES = Number(opts.cycles) || Infinity;

const TASK = 'Шкаф-купе 2000x600x2400';
const ALL_SCREENS = [
  ['Генерация моделей', '/chat'],
  ['Смета (BOQ)', '/boq'],
  ['Чертежи DXF', '/drawings'],
  ['История', '/history'],
  ['Стандарты', '/standards'],
  ['Настройки', '/settings'],
  ['Биллинг', '/billing'],
];
const SCREENS = opts.screens
  ? opts.screens.split(',').map((path) => {
      const screen = ALL_SCREENS.find((sc) => sc[1] === path);
      if (!screen) throw new Error(`--screens: no screen ${path} (${ALL_SCREENS.map((sc) => sc[1]).join(',')})`);
      return screen;
    })
  : ALL_SCREENS;

const stub = await startStub();
const work = join(process.env.TMPDIR ?? '/tmp', `morvex-soak-${process.pid}`);
const exchange = join(work, 'exchange');
const exportFile = join(work, 'export.out');
mkdirSync(exchange, { recursive: true });

// The web process logs its JavaScript collections (JSC_logGC), for what the pages keep alive.
const webLog = join(work, 'web-process.log');
const run = await launch(
  { binary: opts.binary, env: { MORVEX_TEST_DIALOG_PATH: exportFile, JSC_logGC: '1', BENCH_STDERR: webLog } },
  stub.url,
);
const s = run.session;

/**
 * The pages' JavaScript heap after its latest full collection, in kB: what the pages hold, beside
 * what the process holds. The page's heap is the first one to collect; a worker's has its own.
 */
function jsLive() {
  let text;
  try {
    text = readFileSync(webLog, 'utf8');
  } catch {
    return undefined;
  }
  const heap = /\[GC<(0x[0-9a-f]+)>/.exec(text)?.[1];
  let full = false;
  let live;
  for (const m of text.matchAll(/\[GC<(0x[0-9a-f]+)>: (?:START M \d+kb => (\w+)Collection|.*?=> (\d+)kb, p=)/g)) {
    if (m[1] !== heap) continue;
    if (m[2]) full = m[2] === 'Full';
    else if (full) {
      live = Number(m[3]);
      full = false;
    }
  }
  return live;
}

// ---- memory, sampled all along -----------------------------------------------------------------

let procs = null;
const low = { ui: Infinity, web: Infinity };
const sample = () => {
  if (!procs) return;
  const ui = processMemory(procs.ui);
  const web = processMemory(procs.web);
  if (ui) low.ui = Math.min(low.ui, ui.anon);
  if (web) low.web = Math.min(low.web, web.anon);
};
const sampler = setInterval(sample, 250);

// ---- one cycle ---------------------------------------------------------------------------------

const step = async (name, fn) => {
  try {
    return await fn();
  } catch (e) {
    e.message = `${name}: ${e.message}`;
    throw e;
  }
};

const ESTIMATE = 'Шкаф для выгрузок';
const editorShown = () =>
  s.waitFor(`[...document.querySelectorAll('main [title="Изменить"], main [aria-label="Изменить"]')].length > 0`, 30000);

async function newChatAndGenerate() {
  await step('a new chat', async () => {
    await clickText(s, 'Новая модель', 'aside');
    await s.waitFor('location.pathname === "/chat" && document.querySelector("[data-testid=chat-input]")');
  });
  await step('generate', async () => {
    await typeOver(s, '[data-testid=chat-input]', TASK);
    await click(s, '[data-testid=send]');
    await s.waitFor('document.body.innerText.includes("Скрипт сохранён") && !document.querySelector("[data-testid=progress]")', 60000);
  });
}

async function handOverAndChange() {
  await step('hand over to an estimate', async () => {
    await clickText(s, 'Передать в смету', 'main');
    await s.waitFor('location.pathname === "/boq" && document.querySelector("main h2")', 30000);
    await s.run('document.querySelector("main h2").click();');
    await editorShown();
  });
  await step('change a line', async () => {
    await clickLabel(s, 'Изменить', 'main');
    await s.waitFor('document.querySelector("main input[name=quantity]")');
    const q = await s.run('return Number(document.querySelector("main input[name=quantity]").value);');
    await typeOver(s, 'main input[name=quantity]', String((q % 9) + 1));
    await clickLabel(s, 'Сохранить', 'main');
    await s.waitFor('!document.querySelector("main input[name=quantity]")');
  });
}

async function exportOnce(n) {
  await step('export', async () => {
    const [kind, label] = n % 2 ? ['pdf', 'PDF'] : ['xlsx', 'Excel'];
    rmSync(exportFile, { force: true });
    // The editor loads the estimate again after a change; its menu is there once it has.
    await s.waitFor(`[...document.querySelectorAll('main button')].some((b) => b.textContent.includes('Экспорт'))`, 30000);
    await clickText(s, 'Экспорт', 'main');
    await s.waitFor('document.querySelector(\'[role="menu"]\')');
    await clickText(s, label, '[role="menu"]');
    await until(`the ${label} file`, () => fileWhole(exportFile, kind), 60000, 20);
  });
}

async function archive() {
  await step('archive', async () => {
    await clickText(s, 'Назад', 'main');
    await s.waitFor('document.querySelector("main h2")');
    await clickLabel(s, 'Архивировать', 'main');
    await s.waitFor('!document.querySelector("main h2") || document.body.innerText.includes("Пока нет")', 30000);
  });
}

async function everyScreen() {
  await step('every screen', async () => {
    for (const [label, path] of SCREENS) {
      await clickText(s, label, 'aside nav');
      await s.waitFor(`location.pathname === ${JSON.stringify(path)} && document.querySelector("main") && document.querySelector("main").children.length > 0`);
      await sleep(150);
    }
  });
}

async function deleteChat() {
  await step('delete the chat', async () => {
    await clickText(s, 'История', 'aside nav');
    await s.waitFor('location.pathname === "/history"');
    const rows = 'document.querySelectorAll(\'main [aria-label="Удалить чат"]\').length';
    await s.waitFor(`${rows} > 0`);
    const before = await s.run(`return ${rows};`);
    await clickLabel(s, 'Удалить чат', 'main');
    await s.waitFor(`${rows} === ${before - 1}`);
  });
}

async function cycle(n) {
  if (PARTS.has('chat')) await newChatAndGenerate();
  if (PARTS.has('estimate')) await handOverAndChange();
  if (PARTS.has('export')) {
    if (!PARTS.has('estimate')) {
      await clickText(s, 'Смета (BOQ)', 'aside nav');
      await s.waitFor(`[...document.querySelectorAll('main h2')].some((h) => h.textContent.includes(${JSON.stringify(ESTIMATE)}))`);
      await s.run('[...document.querySelectorAll("main h2")].find((h) => h.textContent.includes(arguments[0])).click();', [ESTIMATE]);
      await editorShown();
    }
    await exportOnce(n);
    if (!PARTS.has('estimate')) await clickText(s, 'Назад', 'main');
  }
  if (PARTS.has('estimate')) await archive();
  if (PARTS.has('screens')) await everyScreen();
  if (PARTS.has('chat')) await deleteChat();
  // Scripts the generations left in the exchange folder.
  const input = join(exchange, 'input');
  if (existsSync(input))
    for (const f of readdirSync(input, { withFileTypes: true }))
      if (f.isFile()) rmSync(join(input, f.name), { force: true });
}

// ---- the day -------------------------------------------------------------------------------------

const mb = (kb) => (kb / 1024).toFixed(1);
const signedKb = (kb) => `${kb >= 0 ? '+' : ''}${kb.toFixed(0)} kB`;
const signedMb = (kb) => `${kb >= 0 ? '+' : ''}${(kb / 1024).toFixed(1)} MB`;

try {
  await s.waitFor('document.readyState === "complete" && !!window.__MORVEX__', 30000);
  const email = 'soak@example.com';
  const user = await makeUser(stub.url, email);
  await signIn(s, stub.url, email);
  await clickText(s, 'Настройки', 'aside nav');
  await s.waitFor('location.pathname === "/settings" && document.querySelector("main input")');
  // (The field may still be settling on a busy machine: type again until it holds the folder.)
  await until('the exchange folder set', async () => {
    await typeOver(s, 'main input', exchange).catch(() => undefined);
    return s.run(`return localStorage.getItem("zelk_exchange_dir") === ${JSON.stringify(exchange)};`);
  }, 30000, 500);
  if (PARTS.has('export') && !PARTS.has('estimate'))
    await s.invoke('boq_create_project', {
      userId: user.id,
      name: ESTIMATE,
      description: '',
      panels: [
        { panel_type: 'side', material_code: 'LDSP_16_white', width: 2400, depth: 600, thickness: 16, quantity: 2, edge_pattern: '1000' },
        { panel_type: 'door', material_code: 'MDF_18', width: 596, depth: 2396, thickness: 18, quantity: 2, edge_pattern: '1111' },
      ],
      hardware: [{ hardware_code: 'Blum_110', quantity: 8, cost_per_unit: 0 }],
      laborPercent: 25,
    });
  procs = programProcesses(run);
  if (!procs.ui || !procs.web) throw new Error(`the program's processes were not found: ${JSON.stringify(procs)}`);
  if (opts.input === 'display') useDisplayInput(s, run, procs.ui);
  else if (opts.input !== 'driver') throw new Error(`--input: display or driver, not ${opts.input}`);
  sample();
  const startUi = low.ui;
  const startWeb = low.web;
  low.ui = Infinity;
  low.web = Infinity;
  console.log(`soak: ${MINUTES} min, the loop of a working day (${[...PARTS].join(', ')}; input through the ${opts.input}); private memory after sign-in: UI ${mb(startUi)} MB, web ${mb(startWeb)} MB`);
  console.log(`${'cycles'.padEnd(12)} ${'web low'.padStart(10)} ${'Δ'.padStart(10)} ${'JS live'.padStart(10)} ${'UI low'.padStart(10)} ${'Δ'.padStart(10)} ${'elapsed'.padStart(8)} ${'input'.padStart(12)}`);
  // Key presses and clicks sent through the display: WebKit's own process keeps a little for each
  // (bench/input.sh shows it in a bare web view), so the UI figure is read against them.
  const inputSoFar = () => (s.displayInput ? s.displayInput.count.keys + s.displayInput.count.clicks : 0);

  const started = Date.now();
  const lows = [];
  let n = 0;
  let from = 1;
  while (Date.now() - started < MINUTES * 60000 && n < MAX_CYCLES) {
    n++;
    // Credits for the next stretch of generations.
    if (n % 80 === 1) {
      const intent = await post(stub.url, '/billing/checkout', { plan_id: 'pack_2000', provider: 'yukassa' }, user.token);
      await post(stub.url, `/billing/mock/complete?intent=${intent.intent_id}`, {}, user.token);
    }
    await cycle(n);
    if (n % EVERY === 0) {
      sample();
      const prev = lows.at(-1) ?? { ui: startUi, web: startWeb };
      const cur = { ui: low.ui, web: low.web, js: jsLive(), from, cycles: n, input: inputSoFar() };
      lows.push(cur);
      console.log(
        `${`${from}–${n}`.padEnd(12)} ${`${mb(cur.web)} MB`.padStart(10)} ${signedMb(cur.web - prev.web).padStart(10)} ${(cur.js === undefined ? '–' : `${mb(cur.js)} MB`).padStart(10)} ${`${mb(cur.ui)} MB`.padStart(10)} ${signedKb(cur.ui - prev.ui).padStart(10)} ${`${((Date.now() - started) / 60000).toFixed(1)} min`.padStart(8)} ${(s.displayInput ? `${cur.input - (prev.input ?? 0)} events` : '–').padStart(12)}`,
      );
      low.ui = Infinity;
      low.web = Infinity;
      from = n + 1;
    }
  }
  const minutes = (Date.now() - started) / 60000;
  console.log(`${n} cycles in ${minutes.toFixed(1)} min (${(n / minutes).toFixed(1)} a minute)`);
  // What the processes give back when the loop stops, and after the pages are loaded again.
  for (const [what, act] of [
    ['idle for 60 s', async () => undefined],
    ['the pages reloaded, 30 s on', async () => s.run('location.reload();')],
  ]) {
    await act();
    low.ui = Infinity;
    low.web = Infinity;
    await sleep(what.startsWith('idle') ? 60000 : 30000);
    sample();
    const js = jsLive();
    console.log(`${what}: web low ${mb(low.web)} MB${js === undefined ? '' : ` (JS live ${mb(js)} MB)`}, UI low ${mb(low.ui)} MB`);
  }
  // Growth after warm-up: from the first stretch that begins after cycle 100 to the last.
  const warm = lows.find((l) => l.from > 100);
  const last = lows.at(-1);
  if (warm && last.cycles > warm.cycles) {
    const per = (key) => ((last[key] - warm[key]) / (last.cycles - warm.cycles)) * 100;
    console.log(
      `low points from cycle ${warm.cycles} to ${last.cycles}, per 100 cycles: web ${signedMb(per('web'))}` +
        (last.js !== undefined && warm.js !== undefined ? ` (its JavaScript heap ${signedMb(per('js'))})` : '') +
        `, UI ${signedKb(per('ui'))}` +
        ' (goals: web flat after the first 100 cycles, UI under 2 kB per 100 cycles after warm-up)' +
        (s.displayInput
          ? `; UI ${signedKb(((last.ui - warm.ui) / (last.input - warm.input)) * 1000)} per 1,000 input events through the display`
          : ''),
    );
  } else {
    console.log('too few stretches after the first 100 cycles for a slope: run longer or with a smaller --every');
  }
} finally {
  clearInterval(sampler);
  await close(run).catch(() => undefined);
  stub.stop();
  rmSync(work, { recursive: true, force: true });
}

// The estimate editor with large estimates, in the real program (run it with
// bench/estimates_bench.sh): for each size, an estimate made by boq_create_project with that many
// lines (nine in ten panels) is opened and worked on through WebDriver, and the figures are taken
// inside the page:
//  - open: the click on the estimate's tile → the first lines painted;
//  - scroll: frame gaps while the editor is scrolled down to the middle line;
//  - change: a middle line's quantity saved → the new line and total painted; the store's own
//    time for the same change and load, and what the screen adds after it answers;
//  - keystroke: a typed character in the line's form → the next frame; form: the edit button → the
//    form painted; both against two of the display's idle frames, measured in the same page. With
//    each, the page's own share (the event, the render, style and layout, forced at once) and the
//    same keystroke in a bare focused field outside the editor: WebKit's own cost of typing into a
//    field, which no table can go below. "Up to the next task" includes the rendering update of
//    the frame the key came in, so it is WebKit's painting as much as the page's work. Characters
//    go in by the editing commands a typed key runs: setting the field's value from a script
//    makes WebKit repaint the whole view, which typing never does;
//  - on the display: a key pressed and the edit button clicked through the X server, to the
//    window drawn again (bench/x_input_latency.c, built by estimates_bench.sh): the whole way a
//    user's key takes, through the program's window and the web process and back to the screen;
//  - each export: the click on the menu entry → the whole file on disk, and the longest stretch
//    the page's thread was busy meanwhile (a timer probe: WebKit has no long-task entries).
//
// usage: node estimates_bench.mjs [LINES...]   (default 10 1000 5000)
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Driver, makeHome, morvexWindows, ROOT, sleep } from '../tests/e2e/native/webdriver.mjs';
import { startService } from '../tests/e2e/native/service.mjs';

const sizes = process.argv.slice(2).map(Number).filter((n) => n > 0);
// Ten lines first: what a keystroke or a form costs with hardly any table, to set the larger ones against.
if (sizes.length === 0) sizes.push(10, 1000, 5000);

const GOALS = {
  open: (lines) => (lines <= 1000 ? 300 : 1000),
  afterAnswer: 150,
  exportTask: 100,
  pdf5000: 3000,
};

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const pct = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * p))];
const f0 = (x) => (x == null ? 'n/a' : x.toFixed(0));
const f1 = (x) => (x == null ? 'n/a' : x.toFixed(1));
const verdict = (ok) => (ok ? 'meets' : 'MISSES');

const work = mkdtempSync(join(tmpdir(), 'morvex-estimates-bench-'));
// Screenshots of the editor at the top, at the middle line and after the change, to look at.
const shots = join(ROOT, 'build', 'bench-artifacts');
mkdirSync(shots, { recursive: true });

async function screenshot(s, name) {
  await s.page('await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));');
  writeFileSync(join(shots, name), Buffer.from(await s.call('GET', '/screenshot'), 'base64'));
}
const exportPath = join(work, 'export.out');

async function http(base, method, path, body, token) {
  const headers = { 'content-type': 'application/json' };
  if (token) headers.authorization = `Bearer ${token}`;
  const r = await fetch(base + path, { method, headers, body: body && JSON.stringify(body) });
  const j = await r.json();
  if (!r.ok) throw new Error(`${method} ${path}: ${JSON.stringify(j)}`);
  return j;
}

// Lines as the estimate rules make them, with sizes whose areas end in a half (750 × 291).
const MATERIALS = ['LDSP_16_white', 'LDSP_18_white', 'MDF_18', 'DVP_3', 'LDSP_16_wood'];
const TYPES = ['side', 'top', 'bottom', 'back', 'shelf', 'door', 'facade', 'divider'];
const FITTINGS = ['Blum_110', 'Tandem_450', 'Handle_128', 'Leg_100', 'SH_F18'];
function lines(count) {
  const panelCount = Math.round(count * 0.9);
  const panels = Array.from({ length: panelCount }, (_, i) => ({
    panel_type: TYPES[i % TYPES.length],
    material_code: MATERIALS[i % MATERIALS.length],
    width: 750 - (i % 7) * 50,
    depth: 291 + (i % 13) * 25,
    thickness: 16,
    quantity: 1 + (i % 4),
    edge_pattern: i % 3 ? '1111' : '1000',
  }));
  const hardware = Array.from({ length: count - panelCount }, (_, i) => ({
    hardware_code: FITTINGS[i % FITTINGS.length],
    quantity: 2 + (i % 6),
    cost_per_unit: 0,
    description: `Фурнитура ${i + 1}`,
    category: 'fastener',
  }));
  return { panels, hardware };
}

// CPU time the program's web processes have used, in ms: what an export costs whatever else the
// machine is running (wall times here move with the load of the machine).
let webHome = null;
function webCpuMs() {
  let ticks = 0;
  for (const pid of readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      if (!readFileSync(`/proc/${pid}/comm`, 'utf8').startsWith('WebKitWebProces')) continue;
      if (!readFileSync(`/proc/${pid}/environ`, 'utf8').includes(`XDG_RUNTIME_DIR=${webHome}/run\0`)) continue;
      const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
      ticks += Number(fields[11]) + Number(fields[12]);
    } catch {
      /* gone, or not ours */
    }
  }
  return ticks * 10; // 100 ticks a second
}

// ---- in the page ----------------------------------------------------------------------

const PAGE_HELPERS = `
  const frame = () => new Promise((r) => requestAnimationFrame(r));
  const nextTask = () => new Promise((r) => { const c = new MessageChannel(); c.port1.onmessage = r; c.port2.postMessage(0); });
  const scroller = () => document.querySelector('[data-editor]');
  // A typed character, or a BackSpace, at the caret of the focused field.
  const typeKey = (k) => (k % 2 ? document.execCommand('delete') : document.execCommand('insertText', false, '2'));
  const caretAtEnd = (input) => input.setSelectionRange(input.value.length, input.value.length);
  // A bare field outside the editor, focused as the form's is, with its caret after one character
  // as the form's field holds its number: a field that becomes empty or stops being empty repaints
  // the whole view.
  async function bareField() {
    const field = document.createElement('input');
    field.value = '1';
    field.style.cssText = 'position: fixed; left: 0; top: 0; width: 4rem; opacity: 0.01';
    document.body.appendChild(field);
    field.focus({ preventScroll: true });
    caretAtEnd(field);
    await frame();
    await frame();
    return field;
  }
  const setValue = (input, value) => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  };
  // The page's own work for a change made at t0: the event and the render it queued (React runs it
  // in a microtask), then style and layout, forced here rather than in the frame.
  async function ownWork(t0) {
    await Promise.resolve();
    await Promise.resolve();
    document.body.getBoundingClientRect();
    scroller()?.scrollHeight;
    return performance.now() - t0;
  }
  async function until(test, ms = 120000) {
    const t0 = performance.now();
    for (;;) {
      const v = test();
      if (v) return v;
      if (performance.now() - t0 > ms) throw new Error('timed out');
      await frame();
    }
  }
  // Scrolls the editor down a screen a frame until the line with id is in the page, then centres it.
  async function scrollToLine(id) {
    const el = scroller();
    const gaps = [];
    let last = performance.now();
    for (;;) {
      const row = document.querySelector('[data-line-id="' + id + '"]');
      if (row) {
        row.scrollIntoView({ block: 'center' });
        await frame();
        return gaps;
      }
      if (el.scrollTop + el.clientHeight >= el.scrollHeight) throw new Error('line ' + id + ' never appeared');
      el.scrollTop += el.clientHeight * 0.9;
      await frame();
      const now = performance.now();
      gaps.push(now - last);
      last = now;
    }
  }
`;

async function page(s, body, args = []) {
  return s.page(PAGE_HELPERS + body, args);
}

async function openEditor(s, projectId) {
  return page(
    s,
    `const tile = await until(() => document.querySelector('[data-estimate-id="' + args[0] + '"]'));
     const t0 = performance.now();
     tile.click();
     await until(() => document.querySelector('[data-section="panels"] [data-line-id]'));
     await frame();
     return performance.now() - t0;`,
    [projectId],
  );
}

async function back(s) {
  await page(
    s,
    `const b = [...document.querySelectorAll('[data-editor] button')].find((x) => x.textContent.includes('Назад'));
     b.click();
     await until(() => document.querySelector('[data-estimate-id]'));`,
  );
}

// ---- on the display ---------------------------------------------------------------------

// The helper that sends a key or a click through the X server and times the window's drawing.
const X_LATENCY = process.env.X_INPUT_LATENCY && existsSync(process.env.X_INPUT_LATENCY) ? process.env.X_INPUT_LATENCY : null;

const xSamples = (args) =>
  execFileSync(X_LATENCY, args, { encoding: 'utf8' })
    .trim()
    .split('\n')
    .map((l) => Number(l.split(' ')[0]));

// Clicks on the edit button of line `id` and types in its form and in a bare focused field, each
// through the X server: ms to the window drawn again, -1 where nothing was drawn.
async function onDisplay(s, id) {
  const [win] = morvexWindows();
  const geometry = execFileSync('xwininfo', ['-id', win.id], { encoding: 'utf8' });
  const corner = (axis) => Number(new RegExp(`Absolute upper-left ${axis}:\\s+(-?\\d+)`).exec(geometry)[1]);
  const clicks = [];
  for (let i = 0; i < 8; i++) {
    const [x, y] = await page(
      s,
      `document.querySelector('[data-line-form="' + args[0] + '"] button[title="Отмена"]')?.click();
       const row = await until(() => document.querySelector('[data-line-id="' + args[0] + '"]'));
       row.scrollIntoView({ block: 'center' });
       await frame();
       await frame();
       const b = row.querySelector('button[title="Изменить"]').getBoundingClientRect();
       return [b.left + b.width / 2, b.top + b.height / 2];`,
      [id],
    );
    const [ms] = xSamples(['click', win.id, String(Math.round(corner('X') + x)), String(Math.round(corner('Y') + y))]);
    const opened = await s.run(`return !!document.querySelector('[data-line-form="${id}"] input[name="quantity"]');`);
    clicks.push(opened ? ms : -1);
  }
  await page(
    s,
    `const input = document.querySelector('[data-line-form="' + args[0] + '"] input[name="quantity"]');
     input.focus();
     caretAtEnd(input);
     await frame();`,
    [id],
  );
  const keys = xSamples(['key', win.id, '24']);
  await page(
    s,
    `document.querySelector('[data-line-form="' + args[0] + '"] button[title="Отмена"]').click();
     (await bareField()).id = 'bench-bare-field';`,
    [id],
  );
  const bare = xSamples(['key', win.id, '24']);
  await page(s, `document.getElementById('bench-bare-field').remove(); await frame();`);
  return { clicks, keys, bare };
}

// ---- one size -------------------------------------------------------------------------

async function measure(s, userId, count) {
  const { panels, hardware } = lines(count);
  const projectId = await s.invoke('boq_create_project', {
    userId,
    name: `Кухня ${count} строк`,
    description: null,
    panels,
    hardware,
    laborPercent: 25,
  });
  const stored = await s.invoke('boq_load_project', { projectId });
  const middle = stored.panels[Math.floor(stored.panels.length / 2)];

  // Into the list afresh, so it holds the new estimate.
  await s.run(`document.querySelector('a[href="/chat"]').click();`);
  await sleep(300);
  await s.run(`document.querySelector('a[href="/boq"]').click();`);
  await s.waitFor(`document.querySelector('[data-estimate-id="${projectId}"]')`, 30000);

  const opens = [];
  for (let i = 0; i < 3; i++) {
    opens.push(await openEditor(s, projectId));
    if (i < 2) await back(s);
  }

  await screenshot(s, `estimate-${count}-top.png`);
  const scrollGaps = await page(s, `return await scrollToLine(args[0]);`, [middle.id]);
  await screenshot(s, `estimate-${count}-middle.png`);
  // Scrolling as a mouse wheel does, 120 px a frame for a second.
  const wheelGaps = await page(
    s,
    `const el = scroller();
     const from = el.scrollTop;
     const gaps = [];
     let last = await frame();
     for (let i = 0; i < 60; i++) {
       el.scrollTop += 120;
       const now = await frame();
       gaps.push(now - last);
       last = now;
     }
     el.scrollTop = from;
     await frame();
     await frame();
     return gaps;`,
  );

  // The display's own frame interval here, with nothing to do: a frame or two are counted in it.
  const idleFrames = await page(
    s,
    `const out = [];
     let last = await new Promise((r) => requestAnimationFrame(r));
     for (let i = 0; i < 30; i++) {
       const now = await new Promise((r) => requestAnimationFrame(r));
       out.push(now - last);
       last = now;
     }
     return out;`,
  );

  // The store's own time for the same change and the load after it.
  const storeTimes = await page(
    s,
    `const out = [];
     for (let i = 0; i < 3; i++) {
       const t0 = performance.now();
       await window.__MORVEX__.invoke('boq_update_panel', { panelId: args[0].id, panel: args[0] });
       await window.__MORVEX__.invoke('boq_load_project', { projectId: args[1] });
       out.push(performance.now() - t0);
     }
     return out;`,
    [middle, projectId],
  );

  const forms = [];
  const formsNext = [];
  const formsOwn = [];
  const keys = [];
  const handled = [];
  const own = [];
  const changes = [];
  for (let round = 0; round < 3; round++) {
    const r = await page(
      s,
      `const id = args[0];
       const quantity = args[1];
       const row = await until(() => document.querySelector('[data-line-id="' + id + '"]'));
       row.scrollIntoView({ block: 'center' });
       await frame();
       const rowTop = () => document.querySelector('[data-line-id="' + id + '"], [data-line-form="' + id + '"]')?.getBoundingClientRect().top;
       const topBefore = rowTop();
       // Opening the form: to the next frame, as a keystroke is counted, and to the frame after
       // the one the form is first seen in (the figure this bench has always printed).
       let t0 = performance.now();
       row.querySelector('button[title="Изменить"]').click();
       const formOwn = await ownWork(t0);
       const formSeen = !!document.querySelector('[data-line-form="' + id + '"] input[name="quantity"]');
       await frame();
       const formNext = performance.now() - t0;
       const input = await until(() => document.querySelector('[data-line-form="' + id + '"] input[name="quantity"]'));
       if (!formSeen) await frame();
       await frame();
       const form = performance.now() - t0;
       // Typing: each character to the next frame.
       input.focus();
       caretAtEnd(input);
       const keys = [];
       const handled = [];
       const own = [];
       for (let k = 0; k < 12; k++) {
         t0 = performance.now();
         typeKey(k);
         own.push(await ownWork(t0));
         // Up to the next task: here that includes the rendering update of the frame the key came in.
         await nextTask();
         handled.push(performance.now() - t0);
         await frame();
         keys.push(performance.now() - t0);
       }
       setValue(input, String(quantity));
       await frame();
       // Saving: the new quantity in the line and a new total on the page.
       const totalText = () => document.querySelector('[data-summary-row="total"]')?.textContent;
       const totalBefore = totalText();
       t0 = performance.now();
       document.querySelector('[data-line-form="' + id + '"] button[title="Сохранить"]').click();
       await until(() => {
         const line = document.querySelector('[data-line-id="' + id + '"]');
         return line && line.children[3]?.textContent === String(quantity) && totalText() !== totalBefore;
       });
       await frame();
       const change = performance.now() - t0;
       const box = scroller().getBoundingClientRect();
       const rect = document.querySelector('[data-line-id="' + id + '"]').getBoundingClientRect();
       return { form, formNext: formSeen ? formNext : null, formOwn, keys, handled, own, change, inView: rect.top >= box.top && rect.bottom <= box.bottom, moved: rect.top - topBefore };`,
      [middle.id, middle.quantity + round + 1],
    );
    forms.push(r.form);
    if (r.formNext != null) formsNext.push(r.formNext);
    formsOwn.push(r.formOwn);
    keys.push(...r.keys);
    handled.push(...r.handled);
    own.push(...r.own);
    changes.push(r);
  }

  await screenshot(s, `estimate-${count}-after-change.png`);

  // The same keystrokes in a bare field outside the editor: WebKit's own cost of a change in a
  // focused field, whatever the page holds.
  const bareKeys = await page(
    s,
    `const field = await bareField();
     const keys = [];
     for (let k = 0; k < 36; k++) {
       const t0 = performance.now();
       typeKey(k);
       await nextTask();
       await frame();
       keys.push(performance.now() - t0);
     }
     field.remove();
     await frame();
     return keys;`,
  );

  const display = X_LATENCY ? await onDisplay(s, middle.id) : null;

  // The longest stretch the page's thread is held up while nothing runs: the floor for the exports.
  const idleTask = await page(
    s,
    `let max = 0;
     let last = performance.now();
     const end = last + 2000;
     while (performance.now() < end) {
       await new Promise((r) => setTimeout(r, 0));
       const now = performance.now();
       max = Math.max(max, now - last);
       last = now;
     }
     return max;`,
  );

  const exports = [];
  for (const [format, label, complete] of [
    ['pdf', 'PDF (для клиента)', (b) => b.subarray(-7).toString('latin1').includes('%%EOF')],
    ['excel', 'Excel (.xlsx)', (b) => b.length > 22 && b.readUInt32LE(b.length - 22) === 0x06054b50],
    ['csv', 'CSV', (b) => b.toString('utf8').endsWith('₽')],
    ['json', 'JSON', (b) => b.toString('utf8').endsWith('}')],
  ]) {
    rmSync(exportPath, { force: true });
    const cpu0 = webCpuMs();
    const t0 = await page(
      s,
      `const p = (window.__probe = { max: 0, last: performance.now(), on: true, longtask: 0 });
       const tick = () => {
         const now = performance.now();
         p.max = Math.max(p.max, now - p.last);
         p.last = now;
         if (p.on) setTimeout(tick, 0);
       };
       setTimeout(tick, 0);
       if (PerformanceObserver.supportedEntryTypes?.includes('longtask')) {
         p.observer = new PerformanceObserver((l) => l.getEntries().forEach((e) => (p.longtask = Math.max(p.longtask, e.duration))));
         p.observer.observe({ type: 'longtask' });
       }
       await frame();
       const button = [...document.querySelectorAll('[data-editor] button')].find((b) => b.textContent.includes('Экспорт'));
       if (!document.querySelector('[role="menu"]')) button.click();
       const item = await until(() => [...document.querySelectorAll('[role="menu"] button')].find((b) => b.textContent === args[0]));
       const t0 = Date.now();
       item.click();
       return t0;`,
      [label],
    );
    let done = null;
    const end = Date.now() + 60000;
    while (Date.now() < end) {
      if (existsSync(exportPath) && statSync(exportPath).size > 0 && complete(readFileSync(exportPath))) {
        done = Date.now();
        break;
      }
      await sleep(5);
    }
    // Let the page settle (the export's promise, the console line) before the probe stops.
    await sleep(300);
    const probe = await s.run(
      `const p = window.__probe; p.on = false; p.observer?.disconnect(); return { max: p.max, longtask: p.longtask };`,
    );
    exports.push({ format, ms: done == null ? null : done - t0, cpu: webCpuMs() - cpu0, bytes: done ? statSync(exportPath).size : 0, ...probe });
  }

  await back(s);
  return { count, opens, scrollGaps, wheelGaps, idleFrames, idleTask, storeTimes, forms, formsNext, formsOwn, keys, handled, own, bareKeys, display, changes, exports };
}

// ---- the run --------------------------------------------------------------------------

const stub = await startService();
const home = makeHome();
webHome = home.home;
const driver = await Driver.start({ ...home.env, MORVEX_SERVICE_URL: stub.base, MORVEX_TEST_DIALOG_PATH: exportPath });
let s;
const results = [];
try {
  s = await driver.open();
  // A large estimate on a slow build may keep one measuring script running for a while.
  await s.call('POST', '/timeouts', { script: 300000 });
  const email = 'bench-estimates@example.ru';
  await http(stub.base, 'POST', '/auth/request', { email });
  const { items } = await http(stub.base, 'GET', `/__test/outbox?email=${encodeURIComponent(email)}`);
  const link = new URL(items.at(-1).link);
  const verified = await http(stub.base, 'POST', '/auth/verify', { token: link.searchParams.get('token'), deviceId: 'bench' });
  await http(stub.base, 'POST', '/standards/skip', {}, verified.sessionToken);
  await s.invoke('plugin:secret-store|set', { key: 'zelk_token', value: verified.sessionToken });
  await s.run('location.reload();');
  await s.waitFor('document.querySelector("nav") && document.querySelector(\'a[href="/boq"]\')', 30000);
  for (const count of sizes) {
    console.error(`estimates_bench: ${count} lines…`);
    results.push(await measure(s, String(verified.user.id), count));
  }
} finally {
  await s?.close();
  driver.stop();
  stub.stop();
  rmSync(work, { recursive: true, force: true });
}

const small = results.find((r) => r.count <= 10);
for (const r of results) {
  const store = median(r.storeTimes);
  const change = median(r.changes.map((c) => c.change));
  const after = change - store;
  console.log(`\n${r.count} lines (${Math.round(r.count * 0.9)} panels, ${r.count - Math.round(r.count * 0.9)} fittings)`);
  const frame = median(r.idleFrames);
  const twoFrames = 2 * frame;
  const open = median(r.opens);
  console.log(`  open → first lines painted     median ${f0(open)} ms (runs ${r.opens.map(f0).join(', ')})  goal < ${GOALS.open(r.count)} ms: ${verdict(open < GOALS.open(r.count))}`);
  console.log(`  idle frame interval            median ${f1(frame)} ms, longest ${f1(Math.max(...r.idleFrames))} ms (the display's pace here)`);
  if (r.scrollGaps.length)
    console.log(`  scroll to the middle line      ${r.scrollGaps.length} frames of a screen each, median ${f1(median(r.scrollGaps))} ms, longest ${f1(Math.max(...r.scrollGaps))} ms`);
  else console.log('  scroll to the middle line      every line already in the page');
  console.log(`  wheel scrolling, 120 px/frame  median frame ${f1(median(r.wheelGaps))} ms, longest ${f1(Math.max(...r.wheelGaps))} ms`);
  console.log(`  change a quantity → total      click → painted median ${f0(change)} ms; store (update + load) ${f0(store)} ms; after the store answers ~${f0(after)} ms  goal < ${GOALS.afterAnswer} ms: ${verdict(after < GOALS.afterAnswer)}`);
  console.log(`                                 line kept in view: ${r.changes.map((c) => (c.inView ? 'yes' : 'NO')).join(', ')}; moved by ${r.changes.map((c) => f0(c.moved)).join(', ')} px`);
  // Against the ten-line estimate: what the size of the table adds, at most a frame.
  const added = (pick) => (small && small !== r ? ` — ${f1(pick(r) - pick(small))} ms over ten lines, goal ≤ 1 frame: ${verdict(pick(r) - pick(small) <= frame)}` : '');
  console.log(`  keystroke → next frame         median ${f1(median(r.keys))} ms, p90 ${f1(pct(r.keys, 0.9))} ms, max ${f1(Math.max(...r.keys))} ms (up to the next task ${f1(median(r.handled))} ms); p90 ≤ 2 frames (${f1(twoFrames)} ms): ${verdict(pct(r.keys, 0.9) <= twoFrames)}${added((x) => pct(x.keys, 0.9))}`);
  console.log(`    the page's own work          median ${f1(median(r.own))} ms, max ${f1(Math.max(...r.own))} ms (event, render, style and layout)`);
  console.log(`    a bare focused field         median ${f1(median(r.bareKeys))} ms, p90 ${f1(pct(r.bareKeys, 0.9))} ms (WebKit's floor for a keystroke here); the form's p90 over it ${f1(pct(r.keys, 0.9) - pct(r.bareKeys, 0.9))} ms`);
  if (r.display) {
    const drawn = (xs) => xs.filter((x) => x >= 0);
    const missed = (xs) => (xs.length - drawn(xs).length ? `, ${xs.length - drawn(xs).length} of ${xs.length} never drawn` : '');
    const { keys, bare, clicks } = r.display;
    console.log(
      `  on the display: key pressed → window drawn median ${f1(median(drawn(keys)))} ms, p90 ${f1(pct(drawn(keys), 0.9))} ms${missed(keys)}; p90 ≤ 2 frames: ${verdict(drawn(keys).length === keys.length && pct(keys, 0.9) <= twoFrames)}` +
        ` (a bare focused field median ${f1(median(drawn(bare)))} ms, p90 ${f1(pct(drawn(bare), 0.9))} ms${missed(bare)})`,
    );
    console.log(
      `                  edit button clicked → window drawn median ${f1(median(drawn(clicks)))} ms, p90 ${f1(pct(drawn(clicks), 0.9))} ms (runs ${clicks.map(f0).join(', ')}); p90 ≤ 2 frames: ${verdict(drawn(clicks).length === clicks.length && pct(clicks, 0.9) <= twoFrames)}`,
    );
  }
  console.log(`  form opening → painted         median ${f1(median(r.forms))} ms, max ${f1(Math.max(...r.forms))} ms; ≤ 2 frames (${f1(twoFrames)} ms): ${verdict(median(r.forms) <= twoFrames)}${added((x) => median(x.forms))}`);
  if (r.formsNext.length)
    console.log(`    → next frame                 median ${f1(median(r.formsNext))} ms (counted as a keystroke is); the page's own work median ${f1(median(r.formsOwn))} ms${added((x) => (x.formsNext.length ? median(x.formsNext) : NaN))}`);
  console.log(`  page thread held up while idle longest ${f0(r.idleTask)} ms (the machine's floor for the figures below)`);
  for (const e of r.exports) {
    const pdfGoal = e.format === 'pdf' && r.count >= 5000 ? `  goal < ${GOALS.pdf5000} ms: ${verdict(e.ms != null && e.ms < GOALS.pdf5000)}` : '';
    console.log(
      `  export ${e.format.padEnd(5)} click → file on disk ${f0(e.ms).padStart(5)} ms (${(e.bytes / 1024).toFixed(0)} KiB, web process CPU ${f0(e.cpu)} ms)${pdfGoal}; ` +
        `longest page-thread task ${f0(e.max)} ms${e.longtask ? ` (long-task entry ${f0(e.longtask)} ms)` : ''}  goal ≤ ${GOALS.exportTask} ms: ${verdict(e.max <= GOALS.exportTask)}`,
    );
  }
}

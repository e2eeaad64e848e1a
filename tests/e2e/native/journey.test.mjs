// A designer's day through the real program, from a fresh profile and keyring: sign-in by the
// e-mailed link, the onboarding skipped, the exchange folder set, a model generated, its script in
// the exchange folder, the hand-over to an estimate, a line changed, the PDF export, and a restart
// that finds the sign-in, the chat and the estimate still there.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { isDeepStrictEqual } from 'node:util';
import { Driver, freePort, makeHome, MORVEX, ROOT, sleep } from './webdriver.mjs';
import { outboxLink, startService } from './service.mjs';

const artifacts = join(ROOT, 'build', 'e2e-artifacts');
mkdirSync(artifacts, { recursive: true });

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
const EMAIL = 'Designer.Day@Example.RU';
const TASK = 'Шкаф-купе 2000x600x2400';
const SIGNED_IN = 'document.querySelector("aside nav")';
const FORM = 'document.body.innerText.includes("Войдите по email") && !!document.querySelector("input[type=email]")';

let home;
let exchange;
let pdfPath;
let service;
let keyring;
let driver;
let env;
let s;

// ---- the program, its keyring and the desktop ------------------------------------------

async function waitUntil(what, check, ms = 15000) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

// WebKitWebDriver, and so the program, inside a session bus of their own with an empty keyring.
// The driver's shell first notes its process id and the bus, which the desktop's link launch uses too.
const DRIVER_IN_BUS = 'printf "%s\\n%s\\n" "$$" "$DBUS_SESSION_BUS_ADDRESS" > "$1.tmp" && mv "$1.tmp" "$1" && exec WebKitWebDriver --port="$2"';

async function startDriverWithKeyring(baseEnv) {
  const port = await freePort();
  const info = join(home.home, 'bus.txt');
  const proc = spawn(join(ROOT, 'scripts', 'with-keyring'), ['bash', '-c', DRIVER_IN_BUS, 'driver', info, String(port)], {
    env: baseEnv,
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  // The private bus talks on standard error; that is shown only when the start fails.
  let said = '';
  proc.stderr.on('data', (chunk) => (said += chunk));
  const exited = new Promise((done) => proc.once('exit', done));
  const noted = () => existsSync(info) && readFileSync(info, 'utf8').split('\n');
  const [pid, bus] = await waitUntil('the private keyring', noted, 20000).catch((e) => {
    throw new Error(`${e.message}: ${said}`);
  });
  const d = new Driver(`http://127.0.0.1:${port}`, { kill: () => process.kill(Number(pid)) });
  await waitUntil('WebKitWebDriver', () => fetch(`${d.base}/status`).then(() => true, () => false));
  const stop = async () => {
    d.stop();
    // with-keyring then removes the keyring and its bus ends.
    await Promise.race([exited, sleep(5000)]);
  };
  return { driver: d, bus, stop };
}

// Opens a link the way the desktop does: through the handler the program registered for its scheme.
async function openLinkOnDesktop(link) {
  const entry = join(env.XDG_DATA_HOME, 'applications', 'com.quorrinvel.zelk.desktop');
  await waitUntil('the scheme registration', () => existsSync(entry));
  assert.ok(readFileSync(entry, 'utf8').includes(`\nExec="${MORVEX}" %u\n`), 'the handler is this program');
  const r = spawnSync('gio', ['open', link], { env, timeout: 15000, encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
}

// ---- the page, through WebDriver --------------------------------------------------------

async function find(css) {
  const found = await s.call('POST', '/element', { using: 'css selector', value: css });
  if (!found?.[ELEMENT]) throw new Error(`no element ${css}`);
  return found[ELEMENT];
}

async function click(css) {
  await s.call('POST', `/element/${await find(css)}/click`, {});
}

/** Clicks the button or link whose text includes `text`, inside `scope`. */
async function clickText(text, scope = 'body') {
  const found = await s.run(
    `const el = [...document.querySelectorAll(arguments[0] + ' button, ' + arguments[0] + ' a')]
       .find((b) => b.textContent.includes(arguments[1]));
     el?.setAttribute('data-e2e-click', '1');
     return !!el;`,
    [scope, text],
  );
  assert.ok(found, `a button "${text}" in ${scope}`);
  await click('[data-e2e-click]');
  await s.run('document.querySelector("[data-e2e-click]")?.removeAttribute("data-e2e-click");');
}

/** Types over what the field holds, as a user selecting it all would. */
async function typeOver(css, text) {
  const el = await find(css);
  await s.call('POST', `/element/${el}/value`, { text: '\uE009a\uE000\uE003' });
  await s.call('POST', `/element/${el}/value`, { text });
}

const pageText = () => s.run('return document.body.innerText;');
const text = (css) => s.run('return document.querySelector(arguments[0])?.textContent ?? null;', [css]);

// Taken once the step's content is there and two frames have been painted since.
async function screenshot(name) {
  await s.page('await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));');
  writeFileSync(join(artifacts, `journey-${name}.png`), Buffer.from(await s.call('GET', '/screenshot'), 'base64'));
}

/** Whole roubles in the ru-RU form, as the estimate screens write money. */
function money(n) {
  const whole = Math.sign(n) * Math.round(Math.abs(n));
  return `${String(whole).replace(/\B(?=(\d{3})+$)/g, '\u00a0')} ₽`;
}

/** Waits until the editor's summary shows the totals the store holds for the estimate. */
async function summaryFollowsStore(projectId) {
  const end = Date.now() + 15000;
  for (;;) {
    const stored = await s.invoke('boq_load_project', { projectId });
    const p = stored.project;
    const want = { materials: money(p.total_materials_cost), hardware: money(p.total_hardware_cost), total: money(p.total_cost) };
    const shown = await s.run(
      `const row = (n) => document.querySelector('[data-summary-row="' + n + '"]')?.textContent ?? null;
       return { materials: row('materials'), hardware: row('hardware'), total: row('total') };`,
    );
    if (isDeepStrictEqual(shown, want) || Date.now() > end) {
      assert.deepEqual(shown, want);
      return stored;
    }
    await sleep(100);
  }
}

const chats = async () => JSON.parse(await s.run('return localStorage.getItem("zelk_chats_v1");'));

// ---- the day --------------------------------------------------------------------------

before(async () => {
  home = makeHome();
  exchange = join(home.home, 'Bazis Exchange');
  pdfPath = join(home.home, 'Смета клиенту.pdf');

  service = await startService();
  const baseEnv = { ...home.env, MORVEX_SERVICE_URL: service.base, MORVEX_TEST_DIALOG_PATH: pdfPath };
  keyring = await startDriverWithKeyring(baseEnv);
  driver = keyring.driver;
  env = { ...baseEnv, DBUS_SESSION_BUS_ADDRESS: keyring.bus };
});

after(async () => {
  await s?.close();
  await keyring?.stop();
  service?.stop();
  rmSync(home.home, { recursive: true, force: true });
});

let generationId;
let estimateId;
let estimateTotal;
let changedLine;
let token;

async function signIn() {
  s = await driver.open();
  await s.waitFor(FORM);
  assert.equal(await s.invoke('plugin:secret-store|get', { key: 'zelk_token' }), null, 'the keyring starts empty');
  await s.call('POST', `/element/${await find('input[type=email]')}/value`, { text: EMAIL });
  await click('button[type=submit]');
  await s.waitFor('document.body.innerText.includes("Проверьте почту")');
  await screenshot('01-link-sent');

  const link = await outboxLink(service.base, EMAIL.toLowerCase());
  assert.match(link, /^zelk:\/\/auth\?token=/);
  await openLinkOnDesktop(link);

  // A new user: the sidebar's check sends the page to the onboarding, which offers the skip.
  await s.waitFor(`${SIGNED_IN} && location.pathname === "/onboarding" && document.body.innerText.includes("Пропустить")`, 20000);
  assert.match(await text('aside'), /Designer\.day/i);
  token = await s.invoke('plugin:secret-store|get', { key: 'zelk_token' });
  assert.match(token, /^ses_/);
  await screenshot('02-onboarding');
  await clickText('Пропустить — использовать глобальные стандарты', 'main');
  await s.waitFor('location.pathname === "/chat" && document.querySelector("[data-testid=chat-input]")');

  await clickText('Настройки', 'aside nav');
  await s.waitFor('location.pathname === "/settings" && document.querySelector("main input")');
  await typeOver('main input', exchange);
  await s.waitFor(`document.querySelector("main input").value === ${JSON.stringify(exchange)}`);
  assert.equal(await s.run('return localStorage.getItem("zelk_exchange_dir");'), exchange);
  await screenshot('03-settings');
}

async function generate() {
  await clickText('Генерация моделей', 'aside nav');
  await s.waitFor('location.pathname === "/chat" && document.querySelector("[data-testid=chat-input]")');
  await typeOver('[data-testid=chat-input]', TASK);
  await click('[data-testid=send]');
  await s.waitFor('document.body.innerText.includes("Скрипт сохранён") && !document.querySelector("[data-testid=progress]")', 30000);

  const id = await s.run('return localStorage.getItem("zelk_active_chat_v1");');
  const chat = (await chats()).find((c) => c.id === id);
  const result = chat.messages.at(-1);
  assert.equal(chat.messages.at(-2).text, TASK);
  assert.equal(result.role, 'ai');
  generationId = result.generationId;
  const saved = join(exchange, 'input', `zelk_${generationId}.js`);
  assert.equal(result.savedPath, saved);
  assert.equal(readFileSync(saved, 'utf8'), result.js);
  assert.ok(result.js.length > 0);
  assert.ok((await pageText()).includes(saved), 'the chat names the saved file');
  await screenshot('04-generated');
}

async function toEstimate() {
  await clickText('Передать в смету', 'main');
  await s.waitFor('location.pathname === "/boq" && document.querySelector("[data-estimate-id]")', 15000);
  estimateId = Number(await s.run('return document.querySelector("[data-estimate-id]").dataset.estimateId;'));
  const first = await s.invoke('boq_load_project', { projectId: estimateId });
  assert.equal(first.project.linked_model_id, generationId);
  assert.ok(first.panels.length > 0);
  assert.ok(first.project.total_cost > 0);
  assert.ok((await text(`[data-estimate-id="${estimateId}"]`)).includes(money(first.project.total_cost)));
  await screenshot('05-estimates');

  await click(`[data-estimate-id="${estimateId}"]`);
  await s.waitFor(`document.querySelector('[data-editor="${estimateId}"] [data-section="panels"] [data-line-id]')`);
  const before = await summaryFollowsStore(estimateId);
  await screenshot('06-editor');

  // One more of the first panel.
  const line = before.panels[0];
  await click(`[data-line-id="${line.id}"] button[title="Изменить"]`);
  await s.waitFor(`document.querySelector('[data-line-form="${line.id}"] input[name="quantity"]')`);
  await typeOver(`[data-line-form="${line.id}"] input[name="quantity"]`, String(line.quantity + 1));
  await click(`[data-line-form="${line.id}"] button[title="Сохранить"]`);
  await s.waitFor(`document.querySelector('[data-line-id="${line.id}"]') && !document.querySelector('[data-line-form]')`);
  const after = await summaryFollowsStore(estimateId);
  changedLine = after.panels.find((p) => p.id === line.id);
  assert.equal(changedLine.quantity, line.quantity + 1);
  assert.ok(after.project.total_materials_cost > before.project.total_materials_cost);
  assert.ok(after.project.total_cost > before.project.total_cost);
  estimateTotal = after.project.total_cost;
  await s.run(`document.querySelector('[data-line-id="${line.id}"]').scrollIntoView({ block: 'center' });`);
  await screenshot('07-line-changed');
  await s.run(`document.querySelector('[data-summary]').scrollIntoView({ block: 'center' });`);
  await screenshot('08-totals');
}

async function exportPdf() {
  const { project } = await s.invoke('boq_load_project', { projectId: estimateId });
  await clickText('Экспорт', `[data-editor="${estimateId}"]`);
  await s.waitFor('document.querySelector(\'[role="menu"]\')?.innerText.includes("PDF")');
  await screenshot('09-export-menu');
  await clickText('PDF', '[role="menu"]');
  // The file is written in one call once the PDF is built; its end marker says it is whole.
  await waitUntil('the PDF', () => existsSync(pdfPath) && readFileSync(pdfPath).includes('%%EOF'), 30000);
  const pdf = readFileSync(pdfPath);
  writeFileSync(join(artifacts, 'journey-estimate.pdf'), pdf);
  assert.equal(pdf.subarray(0, 5).toString('latin1'), '%PDF-');
  const words = execFileSync('pdftotext', ['-layout', '-enc', 'UTF-8', pdfPath, '-'], { encoding: 'utf8' });
  assert.ok(words.includes(project.name), words.slice(0, 400));
  // The client's total is the one after the changed line.
  const total = /ИТОГО\s+([\d\s]+?)\s*RUB/.exec(words)?.[1].replace(/\s/g, '');
  assert.equal(Number(total), Math.round(estimateTotal), words.slice(-600));
}

async function restart() {
  await s.close();
  s = await driver.open();
  await s.waitFor(`${SIGNED_IN} && location.pathname === "/chat" && document.querySelector("[data-testid=chat-input]")`, 20000);
  assert.equal(await s.invoke('plugin:secret-store|get', { key: 'zelk_token' }), token);
  await s.waitFor('document.body.innerText.includes("Скрипт сохранён")');
  assert.ok((await text('main')).includes(TASK));
  await screenshot('10-restarted-chat');

  await clickText('Смета (BOQ)', 'aside nav');
  await s.waitFor(`document.querySelector('[data-estimate-id="${estimateId}"]')`);
  assert.ok((await text(`[data-estimate-id="${estimateId}"]`)).includes(money(estimateTotal)));
  await click(`[data-estimate-id="${estimateId}"]`);
  await s.waitFor(`document.querySelector('[data-editor="${estimateId}"] [data-line-id="${changedLine.id}"]')`);
  const stored = await summaryFollowsStore(estimateId);
  assert.equal(stored.project.total_cost, estimateTotal);
  assert.equal(stored.panels.find((p) => p.id === changedLine.id).quantity, changedLine.quantity);
  await screenshot('11-restarted-estimate');
}

// One journey: a step that fails ends it, named in the error, with a screenshot of where it stood.
async function step(name, run) {
  try {
    await run();
  } catch (e) {
    await screenshot(`failed-${run.name}`).catch(() => undefined);
    e.message = `${name}: ${e.message}`;
    throw e;
  }
}

test("a designer's day, from the first sign-in to a restart", async () => {
  await step('sign-in by the e-mailed link, onboarding skipped, the exchange folder set', signIn);
  await step('a model generated in the chat leaves its script in the exchange folder', generate);
  await step('"Передать в смету" opens the estimate; a changed line moves the totals', toEstimate);
  await step('the estimate exported as PDF through the save dialog', exportPdf);
  await step('after a restart still signed in, with the chat and the estimate', restart);
});

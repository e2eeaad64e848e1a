// A designer's day through the real program, from a fresh profile and keyring: sign-in by the
// e-mailed link, the onboarding skipped, the exchange folder set, a model generated, its script in
// the exchange folder, the hand-over to an estimate, a line changed, the PDF export, and a restart
// that finds the sign-in, the chat and the estimate still there.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { ARTIFACTS, Driver, makeHome, MORVEX, waitUntil } from './webdriver.mjs';
import { outboxLink, startService } from './service.mjs';
import { SIGN_IN_FORM as FORM, SIGNED_IN, money, storedChats, summaryFollowsStore } from './screens.mjs';

const EMAIL = 'Designer.Day@Example.RU';
const TASK = 'Шкаф-купе 2000x600x2400';

let home;
let exchange;
let pdfPath;
let service;
let driver;
let env;
let s;

// ---- the desktop ------------------------------------------------------------------------

// Opens a link the way the desktop does: through the handler the program registered for its scheme.
async function openLinkOnDesktop(link) {
  const entry = join(env.XDG_DATA_HOME, 'applications', 'com.quorrinvel.zelk.desktop');
  await waitUntil('the scheme registration', () => existsSync(entry));
  assert.ok(readFileSync(entry, 'utf8').includes(`\nExec="${MORVEX}" %u\n`), 'the handler is this program');
  const r = spawnSync('gio', ['open', link], { env, timeout: 15000, encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
}

const screenshot = (name) => s.saveScreenshot(`journey-${name}`);
const estimateTotals = (projectId) => summaryFollowsStore(s, projectId, ['materials', 'hardware', 'total']);

// ---- the day --------------------------------------------------------------------------

before(async () => {
  home = makeHome();
  exchange = join(home.home, 'Bazis Exchange');
  pdfPath = join(home.home, 'Смета клиенту.pdf');

  service = await startService();
  // The program, the desktop's link launch and the keyring share the session bus run.sh gives this file.
  env = { ...home.env, MORVEX_SERVICE_URL: service.base, MORVEX_TEST_DIALOG_PATH: pdfPath };
  driver = await Driver.start(env);
});

after(async () => {
  await driver?.stop();
  await service?.stop();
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
  await s.typeInto('input[type=email]', EMAIL);
  await s.click('button[type=submit]');
  await s.waitFor('document.body.innerText.includes("Проверьте почту")');
  await screenshot('01-link-sent');

  const link = await outboxLink(service.base, EMAIL.toLowerCase());
  assert.match(link, /^zelk:\/\/auth\?token=/);
  await openLinkOnDesktop(link);

  // A new user: the sidebar's check sends the page to the onboarding, which offers the skip.
  await s.waitFor(`${SIGNED_IN} && location.pathname === "/onboarding" && document.body.innerText.includes("Пропустить")`, 20000);
  assert.match(await s.text('aside'), /Designer\.day/i);
  token = await s.invoke('plugin:secret-store|get', { key: 'zelk_token' });
  assert.match(token, /^ses_/);
  await screenshot('02-onboarding');
  await s.clickText('Пропустить — использовать глобальные стандарты', 'main');
  await s.waitFor('location.pathname === "/chat" && document.querySelector("[data-testid=chat-input]")');

  await s.clickText('Настройки', 'aside nav');
  // The settings screen itself, not the chat's file field while it loads.
  await s.waitFor('location.pathname === "/settings" && document.body.innerText.includes("Папка обмена с Базисом")');
  await s.typeOver('main input', exchange);
  await s.waitFor(`document.querySelector("main input").value === ${JSON.stringify(exchange)}`);
  assert.equal(await s.run('return localStorage.getItem("zelk_exchange_dir");'), exchange);
  await screenshot('03-settings');
}

async function generate() {
  await s.clickText('Генерация моделей', 'aside nav');
  await s.waitFor('location.pathname === "/chat" && document.querySelector("[data-testid=chat-input]")');
  await s.typeOver('[data-testid=chat-input]', TASK);
  await s.click('[data-testid=send]');
  await s.waitFor('document.body.innerText.includes("Скрипт сохранён") && !document.querySelector("[data-testid=progress]")', 30000);

  const id = await s.run('return localStorage.getItem("zelk_active_chat_v1");');
  const chat = (await storedChats(s)).find((c) => c.id === id);
  const result = chat.messages.at(-1);
  assert.equal(chat.messages.at(-2).text, TASK);
  assert.equal(result.role, 'ai');
  generationId = result.generationId;
  const saved = join(exchange, 'input', `zelk_${generationId}.js`);
  assert.equal(result.savedPath, saved);
  assert.equal(readFileSync(saved, 'utf8'), result.js);
  assert.ok(result.js.length > 0);
  assert.ok((await s.pageText()).includes(saved), 'the chat names the saved file');
  await screenshot('04-generated');
}

async function toEstimate() {
  await s.clickText('Передать в смету', 'main');
  await s.waitFor('location.pathname === "/boq" && document.querySelector("[data-estimate-id]")', 15000);
  estimateId = Number(await s.run('return document.querySelector("[data-estimate-id]").dataset.estimateId;'));
  const first = await s.invoke('boq_load_project', { projectId: estimateId });
  assert.equal(first.project.linked_model_id, generationId);
  assert.ok(first.panels.length > 0);
  assert.ok(first.project.total_cost > 0);
  assert.ok((await s.text(`[data-estimate-id="${estimateId}"]`)).includes(money(first.project.total_cost)));
  await screenshot('05-estimates');

  await s.click(`[data-estimate-id="${estimateId}"]`);
  await s.waitFor(`document.querySelector('[data-editor="${estimateId}"] [data-section="panels"] [data-line-id]')`);
  const before = await estimateTotals(estimateId);
  await screenshot('06-editor');

  // One more of the first panel.
  const line = before.panels[0];
  await s.click(`[data-line-id="${line.id}"] button[title="Изменить"]`);
  await s.waitFor(`document.querySelector('[data-line-form="${line.id}"] input[name="quantity"]')`);
  await s.typeOver(`[data-line-form="${line.id}"] input[name="quantity"]`, String(line.quantity + 1));
  await s.click(`[data-line-form="${line.id}"] button[title="Сохранить"]`);
  await s.waitFor(`document.querySelector('[data-line-id="${line.id}"]') && !document.querySelector('[data-line-form]')`);
  const after = await estimateTotals(estimateId);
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
  await s.clickText('Экспорт', `[data-editor="${estimateId}"]`);
  await s.waitFor('document.querySelector(\'[role="menu"]\')?.innerText.includes("PDF")');
  await screenshot('09-export-menu');
  await s.clickText('PDF (для клиента)', '[role="menu"]');
  // The file is written in one call once the PDF is built; its end marker says it is whole.
  await waitUntil('the PDF', () => existsSync(pdfPath) && readFileSync(pdfPath).includes('%%EOF'), 30000);
  const pdf = readFileSync(pdfPath);
  mkdirSync(ARTIFACTS, { recursive: true });
  writeFileSync(join(ARTIFACTS, 'journey-estimate.pdf'), pdf);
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
  assert.ok((await s.text('main')).includes(TASK));
  await screenshot('10-restarted-chat');

  await s.clickText('Смета (BOQ)', 'aside nav');
  await s.waitFor(`document.querySelector('[data-estimate-id="${estimateId}"]')`);
  assert.ok((await s.text(`[data-estimate-id="${estimateId}"]`)).includes(money(estimateTotal)));
  await s.click(`[data-estimate-id="${estimateId}"]`);
  await s.waitFor(`document.querySelector('[data-editor="${estimateId}"] [data-line-id="${changedLine.id}"]')`);
  const stored = await estimateTotals(estimateId);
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

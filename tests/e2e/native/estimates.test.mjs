// The estimates screens in the real program: the list, the editor's line edits, status and
// settings against the real store, and the exports through the save dialog.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { isDeepStrictEqual } from 'node:util';
import { join } from 'node:path';
import { Driver, makeHome, PROGRAM_DIR, ROOT, sleep } from './webdriver.mjs';
import { startService } from './service.mjs';

const artifacts = join(ROOT, 'build', 'e2e-artifacts');
mkdirSync(artifacts, { recursive: true });

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

const exportPath = join(PROGRAM_DIR, 'export.out');

let stub;
let base;
let driver;
let s;
let userId;
let projectId;

async function http(method, path, body, token) {
  const headers = { 'content-type': 'application/json' };
  if (token) headers.authorization = `Bearer ${token}`;
  const r = await fetch(base + path, { method, headers, body: body && JSON.stringify(body) });
  const j = await r.json();
  assert.ok(r.ok, `${method} ${path}: ${JSON.stringify(j)}`);
  return j;
}

// ---- the page, through WebDriver ------------------------------------------------------

async function find(css) {
  const found = await s.call('POST', '/element', { using: 'css selector', value: css });
  if (!found?.[ELEMENT]) throw new Error(`no element ${css}: ${JSON.stringify(found)}`);
  return found[ELEMENT];
}

async function click(css) {
  await s.call('POST', `/element/${await find(css)}/click`, {});
}

/** Clicks the button (or link) whose text includes `text`, inside `scope` when given. */
async function clickText(text, scope = 'body') {
  const id = await s.run(
    `const el = [...document.querySelectorAll(arguments[0] + ' button, ' + arguments[0] + ' a')]
       .find((b) => b.textContent.includes(arguments[1]));
     if (!el) return null;
     el.setAttribute('data-e2e-click', '1');
     return true;`,
    [scope, text],
  );
  assert.ok(id, `a button "${text}" in ${scope}`);
  await click('[data-e2e-click]');
  await s.run('document.querySelector("[data-e2e-click]")?.removeAttribute("data-e2e-click");');
}

// Deletes what the field holds and types over it. (WebDriver's clear would also take the
// focus away, which the settings fields answer by saving.)
async function type(css, text) {
  const id = await find(css);
  await s.call('POST', `/element/${id}/value`, { text: '\uE010' + '\uE003'.repeat(12) + text });
}

const ENTER = '\uE007';

const text = (css) => s.run('return document.querySelector(arguments[0])?.textContent ?? null;', [css]);

async function screenshot(name) {
  await s.page('await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));');
  await sleep(300);
  const png = Buffer.from(await s.call('GET', '/screenshot'), 'base64');
  writeFileSync(join(artifacts, name), png);
}

/** Whole roubles in the ru-RU form, as the screens write money. */
function money(n) {
  const whole = Math.sign(n) * Math.round(Math.abs(n));
  return `${String(whole).replace(/\B(?=(\d{3})+$)/g, '\u00a0')} ₽`;
}

const load = () => s.invoke('boq_load_project', { projectId });

/** Waits until the editor has loaded again and its summary shows what the store keeps. */
async function summaryFollowsStore() {
  const end = Date.now() + 10000;
  for (;;) {
    // The store is read again each time: a change may still be on its way to it.
    const stored = await load();
    const p = stored.project;
    const want = {
      materials: money(p.total_materials_cost),
      hardware: money(p.total_hardware_cost),
      labour: money((p.total_materials_cost * p.labor_percent) / 100),
      total: money(p.total_cost),
    };
    const shown = await s.run(
      `const row = (n) => document.querySelector('[data-summary-row="' + n + '"]')?.textContent ?? null;
       return { materials: row('materials'), hardware: row('hardware'), labour: row('labour'), total: row('total') };`,
    );
    if (isDeepStrictEqual(shown, want) || Date.now() > end) {
      assert.deepEqual(shown, want);
      return stored;
    }
    await sleep(100);
  }
}

// ---- one program, one signed-in user ------------------------------------------------

before(async () => {
  stub = await startService();
  base = stub.base;
  const home = makeHome();
  const env = { ...home.env, MORVEX_SERVICE_URL: base, MORVEX_TEST_DIALOG_PATH: exportPath };
  driver = await Driver.start(env);
  s = await driver.open();

  // A signed-up user whose questionnaire is out of the way; the page resumes the stored token.
  const email = 'estimator@example.ru';
  await http('POST', '/auth/request', { email });
  const { items } = await http('GET', `/__test/outbox?email=${encodeURIComponent(email)}`);
  const link = new URL(items.at(-1).link);
  const verified = await http('POST', '/auth/verify', { token: link.searchParams.get('token'), deviceId: 'e2e' });
  await http('POST', '/standards/skip', {}, verified.sessionToken);
  userId = String(verified.user.id);
  await s.invoke('plugin:secret-store|set', { key: 'zelk_token', value: verified.sessionToken });
  await s.run('location.reload();');
  await s.waitFor('document.querySelector("nav") && document.querySelector(\'a[href="/boq"]\')');
});

after(async () => {
  await s?.close();
  driver?.stop();
  stub?.stop();
});

test('an estimate made from a model is listed and opens in the editor', async () => {
  // What the estimate rules make of a small wardrobe: unpriced drafts the store prices.
  projectId = await s.invoke('boq_create_project', {
    userId,
    name: 'Шкаф 1200×2400',
    description: 'Оценка по модели: 7 объектов',
    panels: [
      { panel_type: 'side', material_code: 'LDSP_16_white', width: 2400, depth: 600, thickness: 16, quantity: 2, edge_pattern: '1000' },
      { panel_type: 'top', material_code: 'LDSP_16_white', width: 1168, depth: 600, thickness: 16, quantity: 2, edge_pattern: '1000' },
      { panel_type: 'back', material_code: 'DVP_3', width: 1196, depth: 2396, thickness: 3, quantity: 1, edge_pattern: '0000' },
      { panel_type: 'door', material_code: 'MDF_18', width: 596, depth: 2396, thickness: 18, quantity: 2, edge_pattern: '1111' },
    ],
    hardware: [
      { hardware_code: 'Blum_110', quantity: 8, cost_per_unit: 0 },
      { hardware_code: 'SH_F18', quantity: 16, cost_per_unit: 0, description: 'Крепёж корпуса', category: 'fastener' },
    ],
    laborPercent: 25,
  });
  assert.equal(typeof projectId, 'number');
  await s.invoke('boq_link_to_model', { projectId, modelId: 42, dslJson: JSON.stringify({ type: 'wardrobe' }) });

  await click('a[href="/boq"]');
  await s.waitFor(`document.querySelector('[data-estimate-id="${projectId}"]')`);
  const tile = await text(`[data-estimate-id="${projectId}"]`);
  const stored = await load();
  assert.ok(tile.includes('Шкаф 1200×2400'));
  assert.ok(tile.includes('Смоделирована'));
  assert.ok(tile.includes(money(stored.project.total_cost)), `${tile} shows ${money(stored.project.total_cost)}`);
  // The store writes UTC; the tile shows the local date of that moment.
  const local = new Date(stored.project.created_at.replace(' ', 'T') + 'Z');
  const day = `${String(local.getDate()).padStart(2, '0')}.${String(local.getMonth() + 1).padStart(2, '0')}.${local.getFullYear()}`;
  assert.ok(tile.includes(day), `${tile} shows ${day}`);
  await screenshot('estimates-list.png');

  await click(`[data-estimate-id="${projectId}"]`);
  await s.waitFor(`document.querySelector('[data-editor="${projectId}"] h1')`);
  assert.equal(await text('h1'), 'Шкаф 1200×2400');
  assert.ok((await text(`[data-editor]`)).includes('🔗 Связана с моделью #42'));
  await summaryFollowsStore();
  await screenshot('estimate-editor.png');
});

test('adding, changing and deleting lines goes through the store and the totals follow it', async () => {
  const before = await load();

  await clickText('Добавить панель', '[data-section="panels"]');
  await s.waitFor(`document.querySelectorAll('[data-section="panels"] [data-line-id]').length === ${before.panels.length + 1}`);
  let stored = await summaryFollowsStore();
  const added = stored.panels.at(-1);
  assert.deepEqual(
    [added.panel_type, added.material_code, added.width, added.depth, added.quantity, added.edge_pattern],
    ['shelf', 'LDSP_16_white', 600, 300, 1, '1111'],
  );
  assert.ok(stored.project.total_materials_cost > before.project.total_materials_cost);

  await clickText('Добавить', '[data-section="hardware"]');
  await s.waitFor(`document.querySelectorAll('[data-section="hardware"] [data-line-id]').length === ${before.hardware.length + 1}`);
  stored = await summaryFollowsStore();

  // Change the new panel: three of them, as MDF.
  await click(`[data-line-id="${added.id}"] button[title="Изменить"]`);
  await s.waitFor(`document.querySelector('[data-line-form="${added.id}"]')`);
  await type(`[data-line-form="${added.id}"] input[name="quantity"]`, '3');
  await s.run(
    `const sel = document.querySelectorAll('[data-line-form="${added.id}"] select')[1];
     sel.value = 'MDF_18';
     sel.dispatchEvent(new Event('change', { bubbles: true }));`,
  );
  await click(`[data-line-form="${added.id}"] button[title="Сохранить"]`);
  await s.waitFor(`document.querySelector('[data-line-id="${added.id}"]')`);
  stored = await summaryFollowsStore();
  const changed = stored.panels.find((p) => p.id === added.id);
  assert.equal(changed.quantity, 3);
  assert.equal(changed.material_code, 'MDF_18');
  assert.ok(changed.total_cost > added.total_cost * 3);
  const row = await text(`[data-line-id="${added.id}"]`);
  assert.ok(row.includes(String(Math.round(changed.total_cost))), row);

  // A quantity the store cannot take: the reason is on the screen, the form keeps the input.
  await click(`[data-line-id="${added.id}"] button[title="Изменить"]`);
  await type(`[data-line-form="${added.id}"] input[name="quantity"]`, '1.5');
  await click(`[data-line-form="${added.id}"] button[title="Сохранить"]`);
  await s.waitFor('document.body.innerText.includes("Изменение не сохранено")');
  assert.match(await text('[role="alert"]'), /Внутренняя ошибка программы: команда «boq_update_panel» получила неверные данные\./);
  await s.waitFor(`document.querySelector('[data-line-form="${added.id}"] input[name="quantity"]')?.value === '1.5'`);
  assert.equal((await load()).panels.find((p) => p.id === added.id).quantity, 3);
  await screenshot('estimate-editor-refused.png');
  await click(`[data-line-form="${added.id}"] button[title="Отмена"]`);

  // Delete it again (the confirmation answers yes in automation runs).
  await click(`[data-line-id="${added.id}"] button[title="Удалить"]`);
  await s.waitFor(`!document.querySelector('[data-line-id="${added.id}"]') && document.querySelector('[data-summary]')`);
  stored = await summaryFollowsStore();
  assert.equal(stored.panels.some((p) => p.id === added.id), false);
});

test('status and settings are stored and shown as stored', async () => {
  await s.run(
    `const sel = document.querySelector('select[aria-label="status"]');
     sel.value = 'approved';
     sel.dispatchEvent(new Event('change', { bubbles: true }));`,
  );
  await s.waitFor(`document.querySelector('select[aria-label="status"]')?.value === 'approved'`);
  assert.equal((await load()).project.status, 'approved');

  const before = await load();
  await type('input[name="labor"]', '40' + ENTER);
  await s.waitFor(`document.querySelector('input[name="labor"]')?.value === '40'`);
  let stored = await summaryFollowsStore();
  assert.equal(stored.project.labor_percent, 40);
  assert.ok(stored.project.total_cost > before.project.total_cost);

  await type('input[name="retail"]', '2' + ENTER);
  await s.waitFor(`document.querySelector('input[name="retail"]')?.value === '2'`);
  stored = await summaryFollowsStore();
  assert.equal(stored.project.retail_multiplier, 2);
  assert.ok((await text('[data-summary]')).includes('(себестоимость × 2)'));
  await s.run('document.querySelector("[data-summary]").scrollIntoView();');
  await screenshot('estimate-editor-summary.png');
});

test('each of the four exports is written where the save dialog says and reads back', async () => {
  const stored = await load();
  const exported = async (label) => {
    rmSync(exportPath, { force: true });
    await clickText('Экспорт');
    await s.waitFor('document.querySelector(\'[role="menu"]\')');
    await clickText(label, '[role="menu"]');
    const end = Date.now() + 20000;
    while (!existsSync(exportPath) || readFileSync(exportPath).length === 0) {
      assert.ok(Date.now() < end, `the ${label} export was written`);
      await sleep(100);
    }
    await sleep(200); // the write lands in one call; let it finish before reading
    return readFileSync(exportPath);
  };

  const json = JSON.parse((await exported('JSON')).toString('utf8'));
  assert.deepEqual(json, stored);

  const csv = (await exported('CSV')).toString('utf8');
  assert.ok(csv.startsWith('\uFEFF# Смета: Шкаф 1200×2400\r\n'));
  const lines = csv.slice(1).split('\r\n');
  assert.equal(lines.filter((l) => !l.startsWith('#') && l !== '').length, stored.panels.length + stored.hardware.length + 10);
  assert.ok(lines.includes(`ИТОГО (розница);${Math.round(stored.project.total_cost)};₽`), lines.at(-1));

  const xlsxBytes = await exported('Excel');
  const XLSX = await import(join(ROOT, 'ui/node_modules/xlsx/xlsx.mjs'));
  const book = XLSX.read(xlsxBytes, { type: 'buffer' });
  assert.deepEqual(book.SheetNames, ['Панели', 'Фурнитура', 'Сводка']);
  const panelsSheet = XLSX.utils.sheet_to_json(book.Sheets['Панели'], { header: 1 });
  assert.deepEqual(panelsSheet[0], ['Смета:', 'Шкаф 1200×2400']);
  assert.equal(panelsSheet.filter((r) => r[0] === 'Боковина').length, 1);

  const pdf = await exported('PDF');
  assert.equal(pdf.subarray(0, 5).toString('latin1'), '%PDF-');
  const pdfText = execFileSync('pdftotext', ['-layout', '-enc', 'UTF-8', exportPath, '-'], { encoding: 'utf8' });
  assert.ok(pdfText.includes('Шкаф 1200×2400'), pdfText.slice(0, 400));
});

test('leaving the editor shows the list with what the store now holds', async () => {
  const stored = await load();
  await clickText('Назад');
  await s.waitFor(`document.querySelector('[data-estimate-id="${projectId}"]')`);
  await s.waitFor(
    `document.querySelector('[data-estimate-id="${projectId}"]').textContent.includes('Согласована')`,
  );
  assert.ok((await text(`[data-estimate-id="${projectId}"]`)).includes(money(stored.project.total_cost)));
});

test('a list that cannot be loaded says so with the store\'s reason, and a retry brings it back', async () => {
  const db = join(PROGRAM_DIR, 'resources', 'boq.db');
  renameSync(db, `${db}.away`);
  try {
    await click('a[href="/chat"]');
    await click('a[href="/boq"]');
    await s.waitFor('document.body.innerText.includes("Не удалось загрузить список смет")');
    const shown = await text('[role="alert"]');
    // The store's technical English is said in the user's words.
    assert.match(shown, /Не найдены данные программы \(«boq»\)\. Переустановите MORVEX\./);
    assert.equal((await text('main')).includes('Пока нет ни одной сметы'), false);
    await screenshot('estimates-list-failed.png');
  } finally {
    renameSync(`${db}.away`, db);
  }
  await clickText('Повторить');
  await s.waitFor(`document.querySelector('[data-estimate-id="${projectId}"]')`);
  assert.equal(await text('[role="alert"]'), null);
});

// The estimates screens in the real program: the list, the editor's line edits, status and
// settings against the real store, and the exports through the save dialog.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, renameSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { Driver, makeHome, PROGRAM_DIR, ROOT } from './webdriver.mjs';
import { requestLink, signUp, startService } from './service.mjs';
import { estimateJsonAsLoaded, money, summaryFollowsStore as totalsShown } from './screens.mjs';

const exportPath = join(PROGRAM_DIR, 'export.out');

let stub;
let driver;
let s;
let userId;
let projectId;

const ENTER = '\uE007';

const load = () => s.invoke('boq_load_project', { projectId });

/** Waits until the editor has loaded again and its summary shows what the store keeps. */
const summaryFollowsStore = () => totalsShown(s, projectId);

// ---- one program, one signed-in user ------------------------------------------------

before(async () => {
  stub = await startService();
  const home = makeHome();
  const env = { ...home.env, MORVEX_SERVICE_URL: stub.base, MORVEX_TEST_DIALOG_PATH: exportPath };
  driver = await Driver.start(env);

  // A signed-up user whose questionnaire is out of the way, signed in by a link at the start.
  const email = 'estimator@example.ru';
  const { user } = await signUp(stub.base, email, { skipOnboarding: true });
  userId = String(user.id);
  s = await driver.open([await requestLink(stub.base, email)]);
  await s.waitFor('document.querySelector("nav") && document.querySelector(\'a[href="/boq"]\')');
});

after(async () => {
  await driver?.stop();
  await stub?.stop();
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

  await s.click('a[href="/boq"]');
  await s.waitFor(`document.querySelector('[data-estimate-id="${projectId}"]')`);
  const tile = await s.text(`[data-estimate-id="${projectId}"]`);
  const stored = await load();
  assert.ok(tile.includes('Шкаф 1200×2400'));
  assert.ok(tile.includes('Смоделирована'));
  assert.ok(tile.includes(money(stored.project.total_cost)), `${tile} shows ${money(stored.project.total_cost)}`);
  // The store writes UTC; the tile shows the local date of that moment.
  const local = new Date(stored.project.created_at.replace(' ', 'T') + 'Z');
  const day = `${String(local.getDate()).padStart(2, '0')}.${String(local.getMonth() + 1).padStart(2, '0')}.${local.getFullYear()}`;
  assert.ok(tile.includes(day), `${tile} shows ${day}`);
  await s.saveScreenshot('estimates-list');

  await s.click(`[data-estimate-id="${projectId}"]`);
  await s.waitFor(`document.querySelector('[data-editor="${projectId}"] h1')`);
  assert.equal(await s.text('h1'), 'Шкаф 1200×2400');
  assert.ok((await s.text(`[data-editor]`)).includes('🔗 Связана с моделью #42'));
  await summaryFollowsStore();
  await s.saveScreenshot('estimate-editor');
});

test('adding, changing and deleting lines goes through the store and the totals follow it', async () => {
  const before = await load();

  await s.clickText('Добавить панель', '[data-section="panels"]');
  await s.waitFor(`document.querySelectorAll('[data-section="panels"] [data-line-id]').length === ${before.panels.length + 1}`);
  let stored = await summaryFollowsStore();
  const added = stored.panels.at(-1);
  assert.deepEqual(
    [added.panel_type, added.material_code, added.width, added.depth, added.quantity, added.edge_pattern],
    ['shelf', 'LDSP_16_white', 600, 300, 1, '1111'],
  );
  assert.ok(stored.project.total_materials_cost > before.project.total_materials_cost);

  await s.clickText('Добавить', '[data-section="hardware"]');
  await s.waitFor(`document.querySelectorAll('[data-section="hardware"] [data-line-id]').length === ${before.hardware.length + 1}`);
  stored = await summaryFollowsStore();

  // Change the new panel: three of them, as MDF.
  await s.click(`[data-line-id="${added.id}"] button[title="Изменить"]`);
  await s.waitFor(`document.querySelector('[data-line-form="${added.id}"]')`);
  await s.typeOver(`[data-line-form="${added.id}"] input[name="quantity"]`, '3');
  await s.run(
    `const sel = document.querySelectorAll('[data-line-form="${added.id}"] select')[1];
     sel.value = 'MDF_18';
     sel.dispatchEvent(new Event('change', { bubbles: true }));`,
  );
  await s.click(`[data-line-form="${added.id}"] button[title="Сохранить"]`);
  await s.waitFor(`document.querySelector('[data-line-id="${added.id}"]')`);
  stored = await summaryFollowsStore();
  const changed = stored.panels.find((p) => p.id === added.id);
  assert.equal(changed.quantity, 3);
  assert.equal(changed.material_code, 'MDF_18');
  assert.ok(changed.total_cost > added.total_cost * 3);
  const row = await s.text(`[data-line-id="${added.id}"]`);
  assert.ok(row.includes(String(Math.round(changed.total_cost))), row);

  // A quantity the store cannot take: the reason is on the screen, the form keeps the input.
  await s.click(`[data-line-id="${added.id}"] button[title="Изменить"]`);
  await s.typeOver(`[data-line-form="${added.id}"] input[name="quantity"]`, '1.5');
  await s.click(`[data-line-form="${added.id}"] button[title="Сохранить"]`);
  await s.waitFor('document.body.innerText.includes("Изменение не сохранено")');
  assert.match(await s.text('[role="alert"]'), /Внутренняя ошибка программы: команда «boq_update_panel» получила неверные данные\./);
  await s.waitFor(`document.querySelector('[data-line-form="${added.id}"] input[name="quantity"]')?.value === '1.5'`);
  assert.equal((await load()).panels.find((p) => p.id === added.id).quantity, 3);
  await s.saveScreenshot('estimate-editor-refused');
  await s.click(`[data-line-form="${added.id}"] button[title="Отмена"]`);

  // Delete it again (the confirmation answers yes in automation runs).
  await s.click(`[data-line-id="${added.id}"] button[title="Удалить"]`);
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
  await s.typeOver('input[name="labor"]', '40' + ENTER);
  await s.waitFor(`document.querySelector('input[name="labor"]')?.value === '40'`);
  let stored = await summaryFollowsStore();
  assert.equal(stored.project.labor_percent, 40);
  assert.ok(stored.project.total_cost > before.project.total_cost);

  await s.typeOver('input[name="retail"]', '2' + ENTER);
  await s.waitFor(`document.querySelector('input[name="retail"]')?.value === '2'`);
  stored = await summaryFollowsStore();
  assert.equal(stored.project.retail_multiplier, 2);
  assert.ok((await s.text('[data-summary]')).includes('(себестоимость × 2)'));
  await s.run('document.querySelector("[data-summary]").scrollIntoView();');
  await s.saveScreenshot('estimate-editor-summary');
});

test('each of the four exports is written where the save dialog says and reads back', async () => {
  const stored = await load();
  // The editor notes each export it has saved once the file is written.
  await s.run(`window.__saved = [];
    const log = console.log;
    console.log = (...words) => { window.__saved.push(words.join(' ')); log(...words); };`);
  const exported = async (label) => {
    rmSync(exportPath, { force: true });
    await s.run('window.__saved.length = 0;');
    await s.clickText('Экспорт');
    await s.waitFor('document.querySelector(\'[role="menu"]\')');
    await s.clickText(label, '[role="menu"]');
    await s.waitFor('window.__saved.length > 0', 20000);
    assert.deepEqual(await s.run('return window.__saved;'), [`✅ Экспорт сохранён: ${exportPath}`]);
    return readFileSync(exportPath);
  };

  // Byte for byte (the file travels from the export worker to the program in base64), and in the
  // store's own member order, which only the page sees.
  const asLoaded = await estimateJsonAsLoaded(s, projectId);
  assert.equal((await exported('JSON')).toString('utf8'), asLoaded);
  assert.deepEqual(JSON.parse(asLoaded), stored);

  const csv = (await exported('CSV')).toString('utf8');
  assert.ok(csv.startsWith('\uFEFF# Смета: Шкаф 1200×2400\r\n'));
  const lines = csv.slice(1).split('\r\n');
  assert.equal(lines.filter((l) => !l.startsWith('#') && l !== '').length, stored.panels.length + stored.hardware.length + 10);
  assert.ok(lines.includes(`ИТОГО (розница);${Math.round(stored.project.total_cost)};₽`), lines.at(-1));

  const xlsxBytes = await exported('Excel (.xlsx)');
  const XLSX = await import(join(ROOT, 'ui/node_modules/xlsx/xlsx.mjs'));
  const book = XLSX.read(xlsxBytes, { type: 'buffer' });
  assert.deepEqual(book.SheetNames, ['Панели', 'Фурнитура', 'Сводка']);
  const panelsSheet = XLSX.utils.sheet_to_json(book.Sheets['Панели'], { header: 1 });
  assert.deepEqual(panelsSheet[0], ['Смета:', 'Шкаф 1200×2400']);
  assert.equal(panelsSheet.filter((r) => r[0] === 'Боковина').length, 1);

  const pdf = await exported('PDF (для клиента)');
  assert.equal(pdf.subarray(0, 5).toString('latin1'), '%PDF-');
  const pdfText = execFileSync('pdftotext', ['-layout', '-enc', 'UTF-8', exportPath, '-'], { encoding: 'utf8' });
  assert.ok(pdfText.includes('Шкаф 1200×2400'), pdfText.slice(0, 400));
});

test('leaving the editor shows the list with what the store now holds', async () => {
  const stored = await load();
  await s.clickText('Назад');
  await s.waitFor(`document.querySelector('[data-estimate-id="${projectId}"]')`);
  await s.waitFor(
    `document.querySelector('[data-estimate-id="${projectId}"]').textContent.includes('Согласована')`,
  );
  assert.ok((await s.text(`[data-estimate-id="${projectId}"]`)).includes(money(stored.project.total_cost)));
});

test('a list that cannot be loaded says so with the store\'s reason, and a retry brings it back', async () => {
  const db = join(PROGRAM_DIR, 'resources', 'boq.db');
  renameSync(db, `${db}.away`);
  try {
    await s.click('a[href="/chat"]');
    await s.click('a[href="/boq"]');
    await s.waitFor('document.body.innerText.includes("Не удалось загрузить список смет")');
    const shown = await s.text('[role="alert"]');
    // The store's technical English is said in the user's words.
    assert.match(shown, /Не найдены данные программы \(«boq»\)\. Переустановите MORVEX\./);
    assert.equal((await s.text('main')).includes('Пока нет ни одной сметы'), false);
    await s.saveScreenshot('estimates-list-failed');
  } finally {
    renameSync(`${db}.away`, db);
  }
  await s.clickText('Повторить');
  await s.waitFor(`document.querySelector('[data-estimate-id="${projectId}"]')`);
  assert.equal(await s.text('[role="alert"]'), null);
});

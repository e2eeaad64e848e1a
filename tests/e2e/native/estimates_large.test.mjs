// A large estimate in the real program: a change made far down the editor is shown in place, with
// the line still in view, the focus where it was and the totals as the store computed them.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, rmSync } from 'node:fs';
import { Driver, makeHome, waitUntil } from './webdriver.mjs';
import { requestLink, signUp, startService } from './service.mjs';
import { estimateJsonAsLoaded, money } from './screens.mjs';

let stub;
let driver;
let s;
let projectId;

const load = () => s.invoke('boq_load_project', { projectId });

before(async () => {
  stub = await startService();
  const home = makeHome();
  driver = await Driver.start({ ...home.env, MORVEX_SERVICE_URL: stub.base });
  const email = 'large-estimate@example.ru';
  const { user } = await signUp(stub.base, email, { skipOnboarding: true });
  s = await driver.open([await requestLink(stub.base, email)]);
  await s.waitFor('document.querySelector(\'a[href="/boq"]\')', 30000);

  const materials = ['LDSP_16_white', 'MDF_18', 'DVP_3', 'LDSP_18_white'];
  projectId = await s.invoke('boq_create_project', {
    userId: String(user.id),
    name: 'Кухня на 1000 строк',
    description: null,
    panels: Array.from({ length: 950 }, (_, i) => ({
      panel_type: ['side', 'top', 'shelf', 'door'][i % 4],
      material_code: materials[i % materials.length],
      width: 750 - (i % 5) * 40,
      depth: 291 + (i % 9) * 20,
      thickness: 16,
      quantity: 1 + (i % 3),
      edge_pattern: '1111',
    })),
    hardware: Array.from({ length: 50 }, (_, i) => ({ hardware_code: i % 2 ? 'Blum_110' : 'SH_F18', quantity: 4, cost_per_unit: 0 })),
    laborPercent: 25,
  });
});

after(async () => {
  await driver?.stop();
  await stub?.stop();
});

test('a quantity changed at line 500 of 1,000 keeps the line in view and the focus, and the totals are the store\'s', async () => {
  await s.run('document.querySelector(\'a[href="/boq"]\').click();');
  await s.waitFor(`document.querySelector('[data-estimate-id="${projectId}"]')`, 30000);
  await s.run(`document.querySelector('[data-estimate-id="${projectId}"]').click();`);
  await s.waitFor('document.querySelector(\'[data-section="panels"] [data-line-id]\')', 30000);
  const before = await load();
  const line = before.panels[499];
  // Only the lines near the view are in the page.
  const rendered = await s.run('return document.querySelectorAll(\'[data-section="panels"] [data-line-id]\').length;');
  assert.ok(rendered > 5 && rendered < 200, `${rendered} lines in the page`);

  // Scroll down as a user would, a screen at a time, until line 500 is there.
  await s.page(
    `const editor = document.querySelector('[data-editor]');
     for (let i = 0; i < 400 && !document.querySelector('[data-line-id="' + args[0] + '"]'); i++) {
       editor.scrollTop += editor.clientHeight * 0.9;
       await new Promise((r) => requestAnimationFrame(r));
     }
     document.querySelector('[data-line-id="' + args[0] + '"]').scrollIntoView({ block: 'center' });
     await new Promise((r) => requestAnimationFrame(r));`,
    [line.id],
  );
  await s.saveScreenshot('estimate-large-line-500');

  await s.run(`document.querySelector('[data-line-id="${line.id}"] button[title="Изменить"]').click();`);
  await s.waitFor(`document.querySelector('[data-line-form="${line.id}"] input[name="quantity"]')`);
  const quantity = line.quantity + 5;
  await s.typeOver(`[data-line-form="${line.id}"] input[name="quantity"]`, String(quantity));
  const where = () =>
    s.run(
      `const editor = document.querySelector('[data-editor]');
       const row = document.querySelector('[data-line-id="' + arguments[0] + '"], [data-line-form="' + arguments[0] + '"]');
       const box = editor.getBoundingClientRect();
       const r = row.getBoundingClientRect();
       return { scrollTop: editor.scrollTop, top: r.top, inView: r.top >= box.top && r.bottom <= box.bottom };`,
      [line.id],
    );
  const was = await where();
  assert.ok(was.inView);

  // Saving with the keyboard: the save button has the focus.
  await s.run(`document.querySelector('[data-line-form="${line.id}"] button[title="Сохранить"]').focus();`);
  await s.typeInto(`[data-line-form="${line.id}"] button[title="Сохранить"]`, '\uE007');
  await s.waitFor(`document.querySelector('[data-line-id="${line.id}"]')?.children[3]?.textContent === '${quantity}'`);
  const stored = await load();
  assert.equal(stored.panels[499].quantity, quantity);
  await s.waitFor(`document.querySelector('[data-summary-row="total"]')?.textContent === ${JSON.stringify(money(stored.project.total_cost))}`);

  const now = await where();
  assert.ok(now.inView, 'line 500 is still in view');
  assert.equal(now.scrollTop, was.scrollTop);
  assert.ok(Math.abs(now.top - was.top) < 1, `the line stayed where it was (${was.top} → ${now.top})`);
  assert.equal(
    await s.run('return document.activeElement?.closest("[data-line-id]")?.getAttribute("data-line-id") ?? document.activeElement?.outerHTML;'),
    String(line.id),
    'the focus stays on the line',
  );
  assert.equal(await s.run('return document.body.innerText.includes("Загрузка сметы");'), false);

  // Every total shown is the store's, and the sums are over all 1,000 lines, not the ones in view.
  const p = stored.project;
  const shown = await s.run(
    `const row = (n) => document.querySelector('[data-summary-row="' + n + '"]').textContent;
     return { materials: row('materials'), hardware: row('hardware'), labour: row('labour'), total: row('total'),
              panels: document.querySelector('[data-total="panels"]').textContent,
              heading: document.querySelector('[data-section="panels"] h2').textContent };`,
  );
  assert.deepEqual(
    { materials: shown.materials, hardware: shown.hardware, labour: shown.labour, total: shown.total },
    {
      materials: money(p.total_materials_cost),
      hardware: money(p.total_hardware_cost),
      labour: money((p.total_materials_cost * p.labor_percent) / 100),
      total: money(p.total_cost),
    },
  );
  const pieces = stored.panels.reduce((n, l) => n + l.quantity, 0);
  assert.ok(shown.panels.includes(`${pieces} шт`) && shown.panels.includes(money(p.total_materials_cost)), shown.panels);
  assert.ok(shown.heading.startsWith(`Панели (950 поз., ${pieces} шт, `), shown.heading);
  await s.saveScreenshot('estimate-large-after-change');
});

test('typing labour, then the retail multiplier with a decimal comma, keeps both while the first is saved', async () => {
  await s.run('document.querySelector("[data-summary]").scrollIntoView();');
  await s.click('input[name="labor"]');
  await s.typeOver('input[name="labor"]', '30');
  // Clicking the retail field leaves the labour field, which saves and loads the estimate again
  // while the user goes on typing.
  await s.click('input[name="retail"]');
  await s.typeOver('input[name="retail"]', '2,5\uE007');
  let stored;
  await waitUntil(
    'both settings stored',
    async () => {
      stored = (await load()).project;
      return stored.labor_percent === 30 && stored.retail_multiplier === 2.5;
    },
  ).catch(() => undefined);
  assert.deepEqual([stored.labor_percent, stored.retail_multiplier], [30, 2.5]);
  await s.waitFor(`document.querySelector('input[name="retail"]').value === '2.5' && document.querySelector('input[name="labor"]').value === '30'`);
  await s.waitFor(`document.querySelector('[data-summary-row="total"]')?.textContent === ${JSON.stringify(money(stored.total_cost))}`);
  await s.saveScreenshot('estimate-large-settings');
});

test('the JSON export of the 1,000 lines is the estimate as loaded, byte for byte', async () => {
  // The lines go to the export worker in parts and the file comes back in base64: none of either
  // may be lost, doubled or moved.
  const exportPath = process.env.MORVEX_TEST_DIALOG_PATH;
  assert.ok(exportPath, 'the run sets MORVEX_TEST_DIALOG_PATH');
  rmSync(exportPath, { force: true });
  const asLoaded = await estimateJsonAsLoaded(s, projectId);
  await s.clickText('Экспорт');
  await s.waitFor('document.querySelector(\'[role="menu"]\')');
  await s.clickText('JSON', '[role="menu"]');
  // The file appears whole: it is written under another name and renamed.
  await waitUntil('the exported file', () => existsSync(exportPath), 30000);
  const written = readFileSync(exportPath, 'utf8');
  assert.equal(written, asLoaded);
  assert.equal(JSON.parse(written).panels.length, 950);
});

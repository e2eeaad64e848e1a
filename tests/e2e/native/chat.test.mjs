// The chat in the real program with the service stand-in: generation, the script in the exchange
// folder, the download, file intake, the reference-model commit, the hand-over to an estimate, and
// answers that arrive out of order. Voice input has a file of its own.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Driver, launchAgain, makeHome, ROOT, waitUntil } from './webdriver.mjs';
import { requestLink, serviceRequest, startService } from './service.mjs';
import { activeChat as active, SIGN_IN_FORM, storedChats } from './screens.mjs';

let home;
let stub;
let base;
let driver;
let s;
let exchange;
let downloads;
let project;
let pythonLog;

before(async () => {
  home = makeHome();
  exchange = join(home.home, 'exchange');
  downloads = join(home.home, 'Downloads');
  writeFileSync(join(home.env.XDG_CONFIG_HOME, 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="${downloads}"\n`);

  // The reference-model project: the example script, behind a first step that notes what the
  // script was given. The interpreter is the system's own, found as Debian ships it (`python3`).
  project = join(home.home, 'reference-models');
  mkdirSync(join(project, 'exchange', 'output'), { recursive: true });
  copyFileSync(join(ROOT, 'tools', 'commit_reference_model.py'), join(project, 'example.py'));
  pythonLog = join(home.home, 'python.log');
  writeFileSync(
    join(project, 'commit_reference_model.py'),
    `import runpy, shutil, sys
open(${JSON.stringify(pythonLog)}, 'w').write('\\n'.join(sys.argv) + '\\n')
shutil.copyfile(sys.argv[2], ${JSON.stringify(`${pythonLog}.model`)})
runpy.run_path(${JSON.stringify(join(project, 'example.py'))}, run_name='__main__')
`,
  );

  stub = await startService();
  base = stub.base;
  const env = {
    ...home.env,
    MORVEX_SERVICE_URL: base,
    MORVEX_REFERENCE_MODEL_PROJECT_DIR: project,
    // A stock system's PATH, which holds no `python`.
    PATH: '/usr/bin:/bin',
  };
  driver = await Driver.start(env);
  s = await driver.open();
  await s.waitFor(SIGN_IN_FORM);
  // The exchange folder of this run (read at the page's start); the onboarding check counts as
  // done, so sign-in lands on /chat.
  await s.run('localStorage.setItem("zelk_exchange_dir", arguments[0]); sessionStorage.setItem("zelk_onboarding_checked", "1");', [
    exchange,
  ]);
  await s.reload();
  await s.waitFor(SIGN_IN_FORM);
  assert.equal(launchAgain(env, [await requestLink(base, 'chat@example.ru')]).status, 0);
  try {
    await s.waitFor('document.querySelector("[data-testid=chat-input]")');
  } catch (e) {
    await s.saveScreenshot('chat-signin-failed');
    throw e;
  }
  await s.watchMessageBoxes();
});

after(async () => {
  await driver?.stop();
  await stub?.stop();
});

const post = (path, body) => serviceRequest(base, 'POST', path, body);

// Empties the message field the way a user does, so the page's own state follows.
async function clearField() {
  await s.typeOver('[data-testid=chat-input]', '');
  await s.waitFor('document.querySelector("[data-testid=chat-input]").value === ""');
}

const chats = () => storedChats(s);
const activeChat = () => active(s);

// Drops one file onto the chat page, as the page's own drop handling receives it.
function dropFile(name, type, text) {
  return s.run(
    `const dt = new DataTransfer();
     dt.items.add(new File([new TextEncoder().encode(arguments[2])], arguments[0], { type: arguments[1] }));
     const page = document.querySelector('[data-testid=chat-page]');
     for (const kind of ['dragenter', 'dragover', 'drop']) {
       page.dispatchEvent(new DragEvent(kind, { dataTransfer: dt, bubbles: true, cancelable: true }));
     }`,
    [name, type, text],
  );
}

let result;

test('a message is generated with progress, its script lands in the exchange folder and downloads', async () => {
  await post('/__test/delay', { path: '/generate', ms: 2500 });
  await s.typeInto('[data-testid=chat-input]', 'Шкаф-купе 2000x600x2400');
  await s.click('[data-testid=send]');
  // The progress moves on from 0 % at its first step.
  await s.waitFor('/\\s[1-9]\\d*%/.test(document.querySelector("[data-testid=progress]")?.innerText)');
  const shown = await s.run('return document.querySelector("[data-testid=progress]").innerText;');
  assert.match(shown, /(Анализ ТЗ|Сборка геометрии|Генерация JS скрипта Базиса)\s+\d+%/);
  await s.saveScreenshot('chat-progress');
  await s.waitFor('document.body.innerText.includes("Скрипт сохранён")', 20000);
  await s.waitFor('!document.querySelector("[data-testid=progress]")');

  const chat = await activeChat();
  result = chat.messages.at(-1);
  assert.equal(result.role, 'ai');
  assert.ok(Number.isSafeInteger(result.generationId));
  const saved = join(exchange, 'input', `zelk_${result.generationId}.js`);
  assert.equal(result.savedPath, saved);
  assert.equal(readFileSync(saved, 'utf8'), result.js);
  assert.match(result.text, /^Модель успешно сформирована\.\n\n• \*\*Тип:\*\* Шкаф \/ Гардероб\n• \*\*Габариты:\*\* 2000 × 2400 × 600 мм/);
  await s.saveScreenshot('chat-result');

  await s.clickText('Копировать скрипт');
  await s.waitFor('document.body.innerText.includes("Скопировано")', 5000);
  await s.waitFor('!document.body.innerText.includes("Скопировано")', 5000);

  await s.clickText('Скачать .js для Базиса');
  await s.waitFor('document.querySelector("[data-testid=download-note]")', 15000);
  const note = await s.run('return document.querySelector("[data-testid=download-note]").innerText;');
  const where = note.replace(/^Файл сохранён: /, '');
  assert.equal(where, join(downloads, `zelk_${result.generationId}.js`));
  assert.equal(readFileSync(where, 'utf8'), result.js);
});

test('a PDF dropped onto the page and a DXF picked with the file button are analysed into a brief', async () => {
  const pdf = '%PDF-1.4\n1 0 obj\n<<>>\nstream\nBT (Шкаф белый 1800x600x2400, 3 полки) Tj ET\nendstream\nendobj\n%%EOF\n';
  await dropFile('TZ-Plan.PDF', 'application/pdf', pdf);
  await s.waitFor('document.querySelector("[data-testid=brief-card]")', 15000);
  let card = await s.run('return document.querySelector("[data-testid=brief-card]").innerText;');
  assert.match(card, /TZ-Plan\.PDF/);
  assert.match(card, /1800×2400×600 мм/);

  // The DXF is picked through the file button's chooser.
  const dxfPath = join(home.home, 'plan.dxf');
  writeFileSync(dxfPath, '0\nSECTION\n2\nENTITIES\n0\nTEXT\n1\nСтеллаж 1200x2000x400\n0\nENDSEC\n0\nEOF\n');
  await s.typeInto('[data-testid=file-input]', dxfPath);
  await s.waitFor('document.querySelector("[data-testid=brief-card]").innerText.includes("plan.dxf")', 15000);
  card = await s.run('return document.querySelector("[data-testid=brief-card]").innerText;');
  assert.match(card, /1200×2000×400 мм/);
  await s.saveScreenshot('chat-brief');
  await s.clickText('Использовать это ТЗ');
  assert.match(await s.run('return document.querySelector("[data-testid=chat-input]").value;'), /1200×2000×400/);
  await clearField();

  await dropFile('old.dwg', '', 'AC1015');
  await s.waitFor('window.__boxes.length > 0');
  assert.deepEqual(await s.messageBoxes(), [
    '❌ DWG (бинарный формат AutoCAD) пока не поддерживается.\nЭкспортируйте чертёж в DXF или PDF — оба работают.',
  ]);
});

test('a reference model opens its dialog and the commit runs the project script with the file\'s text', async () => {
  const text = JSON.stringify({
    metadata: { model_bounds: { width: 800, height: 2400, depth: 600 }, model_type: 'wardrobe' },
    objects: [{ element_type: 'panel', material: 'ЛДСП Белый\\r16', width: 800, height: 2400 }],
  });
  await dropFile('model_for_ai.json', 'application/json', text);
  await s.waitFor('document.querySelector("[role=dialog]")');
  const dialog = await s.run('return document.querySelector("[role=dialog]").innerText;');
  assert.match(dialog, /Шкаф-купе/);
  assert.match(dialog, /ЛДСП Белый/);
  await s.saveScreenshot('chat-reference-dialog');
  await s.typeInto('[role=dialog] input[type=text]', '/home/designer/model_for_ai.json');
  await s.run('window.__boxes.length = 0;');
  await s.clickText('Добавить в датасет');
  await s.waitFor('!document.querySelector("[role=dialog]")', 15000);
  assert.deepEqual(await s.messageBoxes(), ["✅ Reference model accepted: category 'wardrobe', 1 objects\n"]);
  const args = readFileSync(pythonLog, 'utf8').trim().split('\n');
  assert.deepEqual(args, [
    join(project, 'commit_reference_model.py'),
    '--model',
    join(project, 'exchange', 'output', 'temp_model_commit.json'),
    '--category',
    'wardrobe',
  ]);
  assert.equal(readFileSync(`${pythonLog}.model`, 'utf8'), text);
  assert.equal(existsSync(join(project, 'exchange', 'output', 'temp_model_commit.json')), false);
});

test('"Передать в смету" creates a priced estimate and moves to /boq', async () => {
  await s.clickText('Передать в смету');
  await s.waitFor('/Смета #\\d+ создана/.test(document.body.innerText)', 15000);
  const id = Number(/Смета #(\d+) создана/.exec(await s.run('return document.body.innerText;'))[1]);
  await s.saveScreenshot('chat-estimate');
  // The estimates screen has loaded and lists it (a click meanwhile would land on the screen before).
  await s.waitFor(`location.pathname === "/boq" && document.querySelector('[data-estimate-id="${id}"]')`);

  const user = (await serviceRequest(base, 'GET', '/__test/outbox?email=chat@example.ru')).items.length;
  assert.ok(user > 0);
  const me = await s.page(
    `const r = await fetch(args[0] + '/me', { headers: { authorization: 'Bearer ' + await window.__MORVEX__.invoke('plugin:secret-store|get', { key: 'zelk_token' }) } });
     return (await r.json()).user;`,
    [base],
  );
  const list = await s.invoke('boq_list_projects', { userId: String(me.id) });
  const row = list.find((p) => p.id === id);
  assert.ok(row, 'the new estimate is listed');
  assert.ok(row.panel_count > 0);
  const details = await s.invoke('boq_load_project', { projectId: id });
  assert.equal(details.project.linked_model_id, result.generationId);
  assert.equal(details.project.description, 'Модель #' + result.generationId + '\n\nИсходное ТЗ:\nШкаф-купе 2000x600x2400');
  assert.ok(details.panels.every((p) => p.total_cost > 0));
  assert.ok(details.project.total_cost > 0);
});

test('two generations from two chats, answered in reverse order, each land in their own chat', async () => {
  await s.clickText('Новая модель');
  await s.waitFor('location.pathname === "/chat" && document.querySelector("[data-testid=chat-input]")');
  const first = await s.run('return localStorage.getItem("zelk_active_chat_v1");');
  // Long enough for the steps to the second chat's request on a loaded machine.
  await post('/__test/delay', { path: '/generate', ms: 10000 });
  await s.typeInto('[data-testid=chat-input]', 'Кухня 3000x850x600');
  await s.click('[data-testid=send]');
  await s.waitFor('document.querySelector("[data-testid=progress]")');

  // Away from the chat and back with a new one, which can send while the first still waits.
  await s.click('a[href="/history"]');
  await s.waitFor('location.pathname === "/history" && document.body.innerText.includes("История моделей")');
  await s.clickText('Новая модель');
  await s.waitFor('location.pathname === "/chat" && document.querySelector("[data-testid=chat-input]")');
  const second = await s.run('return localStorage.getItem("zelk_active_chat_v1");');
  assert.notEqual(first, second);
  await s.typeInto('[data-testid=chat-input]', 'Стеллаж 1200x2000x400');
  await s.click('[data-testid=send]');

  const landed = async () => {
    const all = await chats();
    const a = all.find((c) => c.id === first);
    const b = all.find((c) => c.id === second);
    return [a.messages.at(-1), b.messages.at(-1)];
  };
  await waitUntil('both answers', async () => (await landed()).every((m) => m.role === 'ai'));
  const [a, b] = await landed();
  assert.equal(a.dsl?.type, 'kitchen');
  assert.equal(b.dsl?.type, 'shelf');
  assert.ok(a.generationId > b.generationId, 'the first request was answered last');
  const all = await chats();
  assert.deepEqual(all.find((c) => c.id === first).messages.map((m) => m.role), ['ai', 'user', 'ai']);
  assert.deepEqual(all.find((c) => c.id === second).messages.map((m) => m.role), ['ai', 'user', 'ai']);
  assert.ok(existsSync(join(exchange, 'input', `zelk_${a.generationId}.js`)));
  assert.ok(existsSync(join(exchange, 'input', `zelk_${b.generationId}.js`)));
});

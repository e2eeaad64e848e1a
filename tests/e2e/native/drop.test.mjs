// Files dragged onto the chat from another program: a real X drag offering text/uri-list, made
// by a small GTK window while the pointer moves through XTest. A dropped file goes through the same
// intake as the file button; the drop overlay goes away however the drag ends.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { Driver, launchAgain, makeHome, ROOT, sleep } from './webdriver.mjs';
import { requestLink, startService } from './service.mjs';
import { SIGN_IN_FORM } from './screens.mjs';

let home;
let stub;
let driver;
let s;

before(async () => {
  home = makeHome();
  stub = await startService();
  const env = { ...home.env, MORVEX_SERVICE_URL: stub.base };
  driver = await Driver.start(env);
  s = await driver.open();
  await s.waitFor(SIGN_IN_FORM);
  // The onboarding check counts as done, so sign-in lands on the chat.
  await s.run('sessionStorage.setItem("zelk_onboarding_checked", "1");');
  assert.equal(launchAgain(env, [await requestLink(stub.base, 'drop@example.ru')]).status, 0);
  await s.waitFor('document.querySelector("[data-testid=chat-input]")');
  await s.watchMessageBoxes();
});

after(async () => {
  await driver?.stop();
  await stub?.stop();
});

// Where the chat's message area lies on the screen: the window sits at the screen's corner.
async function chatPoint() {
  const [x, y] = await s.run(
    `const r = document.querySelector('[data-testid=chat-page]').getBoundingClientRect();
     return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 3)];`,
  );
  const geometry = spawnSync('xdotool', ['search', '--onlyvisible', '--name', '^MORVEX$', 'getwindowgeometry', '--shell'], {
    encoding: 'utf8',
  }).stdout;
  const at = (key) => Number(new RegExp(`^${key}=(\\d+)`, 'm').exec(geometry)?.[1] ?? 0);
  return { x: at('X') + x, y: at('Y') + y };
}

// One drag from the other program; resolves with its last line once the drag is over.
async function drag({ end, uris = [], text }) {
  const { x, y } = await chatPoint();
  const args = [join(ROOT, 'tests/e2e/native/drag_source.py'), '--x', x, '--y', y, '--end', end];
  for (const uri of uris) args.push('--uri', uri);
  if (text !== undefined) args.push('--text', text);
  // Debian's own interpreter, which has the GTK bindings.
  const proc = spawn('/usr/bin/python3', args.map(String), { stdio: ['ignore', 'pipe', 'inherit'] });
  let out = '';
  proc.stdout.on('data', (chunk) => (out += chunk));
  // The overlay is seen while the pointer is over the page, before the drag ends.
  const seen = s.waitFor('document.querySelector("[data-testid=drop-overlay]")', 20000).then(
    () => true,
    () => false,
  );
  const code = await new Promise((ok) => proc.on('exit', ok));
  assert.equal(code, 0, `the drag source said: ${out}`);
  return { overlaySeen: await seen, said: out.trim() };
}

const overlayGone = () => s.waitFor('!document.querySelector("[data-testid=drop-overlay]")', 5000);

test('a PDF dragged from another program is analysed into a brief, as one chosen with the file button', async () => {
  const pdf = join(home.home, 'ТЗ шкаф.pdf');
  writeFileSync(pdf, '%PDF-1.4\n1 0 obj\n<<>>\nstream\nBT (Шкаф белый 1800x600x2400, 3 полки) Tj ET\nendstream\nendobj\n%%EOF\n');
  const { overlaySeen, said } = await drag({ end: 'drop', uris: [pathToFileURL(pdf).href] });
  assert.ok(overlaySeen, 'the drop overlay showed while the file was over the chat');
  assert.equal(said, 'ended dropped');
  await overlayGone();
  await s.waitFor('document.querySelector("[data-testid=brief-card]")', 15000);
  const card = await s.run('return document.querySelector("[data-testid=brief-card]").innerText;');
  assert.match(card, /ТЗ шкаф\.pdf/);
  assert.match(card, /1800×2400×600 мм/);
  await s.saveScreenshot('drop-pdf-brief');

  // A photo goes the same way: attached to the next message.
  const png = join(home.home, 'фото.png');
  writeFileSync(
    png,
    Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64'),
  );
  await drag({ end: 'drop', uris: [pathToFileURL(png).href] });
  await s.waitFor('document.querySelector("[data-testid=attached-image]")', 15000);
  assert.deepEqual(await s.messageBoxes(), []);
});

test('the overlay goes away however a drag ends: out of the window, cancelled, or a drop of text', async () => {
  const pdf = join(home.home, 'plan.pdf');
  writeFileSync(pdf, '%PDF-1.4\n%%EOF\n');
  const field = 'document.querySelector("[data-testid=chat-input]").value';
  const before = await s.run(`return ${field};`);
  const boxes = (await s.messageBoxes()).length;
  for (const [name, how] of [
    ['leave', { end: 'leave', uris: [pathToFileURL(pdf).href] }],
    ['escape', { end: 'escape', uris: [pathToFileURL(pdf).href] }],
    ['text', { end: 'drop', text: 'Шкаф 1200x600' }],
  ]) {
    const { overlaySeen } = await drag(how);
    assert.ok(overlaySeen, `${name}: the overlay showed while the drag was over the chat`);
    await overlayGone();
    if (name === 'leave') await s.saveScreenshot('drop-left-window');
  }
  // Nothing was routed or inserted by any of them.
  await sleep(2000);
  assert.equal(await s.run(`return ${field};`), before);
  assert.equal((await s.messageBoxes()).length, boxes);
});

// The history and the settings through the real program: a chat opened from the history, and an
// exchange folder picked with the native folder picker that outlives a restart, and what typing
// leaves behind when the screen changes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { Driver, makeHome } from './webdriver.mjs';
import { requestLink, signUp, startService } from './service.mjs';
import { CHAT_SAVED, SIGNED_IN, storedChats } from './screens.mjs';

let home;
let service;
let driver;
let session;
let pickedFolder;

// Follows a sidebar entry, as a click would.
async function openFromSidebar(s, label, path) {
  await s.clickText(label, 'aside nav');
  await s.waitFor(`location.pathname === ${JSON.stringify(path)}`);
}

async function restart() {
  await session.close();
  session = await driver.open();
  await session.waitFor(SIGNED_IN);
}

const day = (offset, h, m) => {
  const d = new Date();
  d.setDate(d.getDate() + offset);
  d.setHours(h, m, 0, 0);
  return d.getTime();
};

before(async () => {
  home = makeHome();
  service = await startService();
  pickedFolder = join(home.home, 'Базис обмен');
  mkdirSync(pickedFolder);
  // The user has skipped the onboarding, so every start lands on the chat page.
  const email = 'history@example.ru';
  await signUp(service.base, email, { skipOnboarding: true });
  // The folder picker's test seam answers with this path.
  const env = { ...home.env, MORVEX_SERVICE_URL: service.base, MORVEX_TEST_DIALOG_PATH: pickedFolder };
  driver = await Driver.start(env);
  session = await driver.open([await requestLink(service.base, email)]);
  // The chat page's first save comes after the sign-in; chats written before it would be lost.
  await session.waitFor(`${SIGNED_IN} && ${CHAT_SAVED}`);
});

after(async () => {
  await driver?.stop();
  await service?.stop();
});

test('a chat opened from the history lands in the chat page as the active chat', async () => {
  const greeting = { role: 'ai', text: 'Здравствуйте! Отправьте фото/PDF технического задания или опишите изделие текстом.' };
  const chats = [
    {
      id: 'older', title: 'Тумба под раковину 800 мм', createdAt: day(-400, 10, 0), updatedAt: day(-400, 10, 0),
      messages: [greeting, { role: 'user', text: 'Тумба под раковину 800 мм' }, { role: 'error', text: 'Ошибка: unknown' }],
      currentDsl: null,
    },
    {
      id: 'today', title: 'Шкаф-купе 1800×2400×600', createdAt: day(0, 9, 5), updatedAt: day(0, 9, 5),
      messages: [greeting, { role: 'user', text: 'Шкаф-купе 1800×2400×600' },
        { role: 'ai', text: 'Готово', js: 'AddPanel();', dsl: { type: 'wardrobe' } }],
      currentDsl: { type: 'wardrobe', dimensions: { W: 1800, H: 2400, D: 600 }, api: 'v5' },
    },
    {
      id: 'yesterday', title: 'Кухня', createdAt: day(-1, 23, 59), updatedAt: day(-1, 23, 59),
      messages: [greeting], currentDsl: { type: 'kitchen', dimensions: { W: 3000, H: 2200, D: 600 } },
    },
  ];
  await session.run('localStorage.setItem("zelk_chats_v1", arguments[0]); localStorage.setItem("zelk_active_chat_v1", "older");', [
    JSON.stringify(chats),
  ]);
  await restart();

  await openFromSidebar(session, 'История', '/history');
  await session.waitFor('document.body.innerText.includes("История моделей")');
  const rows = await session.run(
    `return Array.from(document.querySelectorAll('[data-testid="history-list"] > div'), (r) => r.innerText.replace(/\\s+/g, ' ').trim());`,
  );
  assert.equal(rows.length, 3);
  assert.match(rows[0], /^Шкаф-купе 1800×2400×600 сегодня, 09:05 Тип: wardrobe 1800×2400×600 мм API: v5 2 сообщ\.$/);
  assert.match(rows[1], /^Кухня \d\d\.\d\d\.\d{4} 23:59 Тип: kitchen 3000×2200×600 мм API: Legacy 0 сообщ\.$/);
  assert.match(rows[2], /^Тумба под раковину 800 мм \d\d\.\d\d\.\d{4} 10:00 2 сообщ\.$/);
  await session.saveScreenshot('history');

  // A click on the row of yesterday's chat.
  await session.run(`document.querySelectorAll('[data-testid="history-list"] > div')[1].click();`);
  await session.waitFor('location.pathname === "/chat"');
  assert.equal(await session.run('return localStorage.getItem("zelk_active_chat_v1");'), 'yesterday');
});

test('deleting a chat in the history asks first, then removes it', async () => {
  await openFromSidebar(session, 'История', '/history');
  await session.waitFor('document.querySelectorAll(\'[data-testid="history-list"] > div\').length === 3');
  // In test runs the native confirmation answers yes.
  await session.run(`document.querySelectorAll('[data-testid="history-list"] button[title="Удалить чат"]')[2].click();`);
  await session.waitFor('document.querySelectorAll(\'[data-testid="history-list"] > div\').length === 2');
  assert.equal(await session.run('return location.pathname;'), '/history');
  const stored = await storedChats(session);
  assert.deepEqual(stored.map((c) => c.id).sort(), ['today', 'yesterday']);
});

test('a folder picked with the native picker shows in the field and survives a restart', async () => {
  await openFromSidebar(session, 'Настройки', '/settings');
  await session.waitFor('document.body.innerText.includes("Папка обмена с Базисом")');
  assert.match(
    await session.run('return document.body.innerText;'),
    /MORVEX сохраняет сгенерированные скрипты в <папка>\/input\/zelk_XX\.js\. В Базисе они появятся в меню Scripts → exchange → input\./,
  );
  assert.equal(await session.run('return document.querySelector("main input").placeholder;'), '/home/.../Bazis_Exchange');

  await session.clickText('Обзор…', 'main');
  await session.waitFor(`document.querySelector("main input").value === ${JSON.stringify(pickedFolder)}`);
  await session.saveScreenshot('settings');

  await restart();
  await openFromSidebar(session, 'Настройки', '/settings');
  await session.waitFor(`document.querySelector("main input") && document.querySelector("main input").value === ${JSON.stringify(pickedFolder)}`);
  assert.equal(await session.run('return localStorage.getItem("zelk_exchange_dir");'), pickedFolder);
});

test('the rouble sign and the arrows come from the bundled faces, not a fallback', async () => {
  for (const [family, weights] of [['Inter', [400, 500, 600, 700]], ['JetBrains Mono', [400, 500]]]) {
    for (const weight of weights) {
      const ranges = await session.page(
        `const faces = await document.fonts.load(args[0], '₽→');
         return faces.map((f) => f.unicodeRange);`,
        [`${weight} 16px "${family}"`],
      );
      assert.ok(ranges.some((r) => /20BD/i.test(r)), `${family} ${weight}: ${JSON.stringify(ranges)}`);
    }
  }
  await session.run(`
    const d = document.createElement('div');
    d.id = 'symbols-sample';
    d.style.cssText = 'position:fixed;left:300px;top:620px;font-size:40px;background:#000;padding:8px';
    d.innerHTML = '<div style="font-family:Inter">Итого: 12 345 ₽ → ↩ ≈ ✓ × ²</div>'
      + '<div style="font-family:\\'JetBrains Mono\\';font-weight:500">12 345 ₽ → ← ↑ ↓</div>';
    document.body.appendChild(d);
  `);
  await session.saveScreenshot('symbols');
  await session.run('document.getElementById("symbols-sample").remove();');
});

test('what is typed on a screen can be undone there; once another screen shows, WebKit keeps no undo history', async () => {
  const canUndo = 'return document.queryCommandEnabled("undo");';
  // The history ends when the pages' hidden frame has a new document, a moment after the screen
  // shows; what is typed before that ends with the old screen's.
  const go = async (label, path) => {
    await session.run('window.__frameDocument = document.querySelector("iframe[hidden]").contentDocument;');
    await openFromSidebar(session, label, path);
    await session.waitFor('document.querySelector("iframe[hidden]").contentDocument !== window.__frameDocument');
  };
  await go('Генерация моделей', '/chat');
  await session.typeInto('[data-testid=chat-input]', 'Тумба 600 мм');
  assert.equal(await session.run(canUndo), true);
  await go('История', '/history');
  assert.equal(await session.run(canUndo), false);
  // Each change of screen ends it again, not only the first.
  await go('Генерация моделей', '/chat');
  await session.typeInto('[data-testid=chat-input]', 'Шкаф');
  assert.equal(await session.run(canUndo), true);
  await go('Настройки', '/settings');
  assert.equal(await session.run(canUndo), false);
});

// Chats kept across a restart of the real program when one of them holds a photo larger than the
// web view's local storage: the photo's chat and a chat generated after it are both there after the
// restart, texts, results and the photo itself.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Driver, makeHome, waitUntil } from './webdriver.mjs';
import { requestLink, signUp, startService } from './service.mjs';
import { CHAT_SAVED, SIGNED_IN, storedChats } from './screens.mjs';

let home;
let service;
let driver;
let s;

before(async () => {
  home = makeHome();
  service = await startService();
  // The user has skipped the onboarding, so every start lands on the chat page.
  const email = 'photo@example.ru';
  await signUp(service.base, email, { skipOnboarding: true });
  driver = await Driver.start({ ...home.env, MORVEX_SERVICE_URL: service.base });
  s = await driver.open([await requestLink(service.base, email)]);
  await s.waitFor(`${SIGNED_IN} && ${CHAT_SAVED}`);
  // The exchange folder of this run, read at the page's start.
  await s.run('localStorage.setItem("zelk_exchange_dir", arguments[0]);', [join(home.home, 'exchange')]);
  await s.reload();
  await s.waitFor(`${SIGNED_IN} && ${CHAT_SAVED}`);
});

after(async () => {
  await driver?.stop();
  await service?.stop();
});

async function send(text) {
  await s.waitFor('!document.querySelector("[data-testid=chat-input]").disabled');
  await s.typeInto('[data-testid=chat-input]', text);
  await s.click('[data-testid=send]');
}

const results = () => s.run('return document.querySelectorAll("[data-role=ai]").length;');

// A camera-sized photo (4000 × 3000, fine grain, high quality) of at least 13 MB, made by the web
// view's own JPEG encoder.
async function makePhoto(path) {
  const base64 = await s.page(`
    const c = document.createElement('canvas');
    c.width = 4000;
    c.height = 3000;
    const g = c.getContext('2d');
    const light = g.createLinearGradient(0, 0, 4000, 3000);
    light.addColorStop(0, '#d8c3a5');
    light.addColorStop(1, '#8e8d8a');
    g.fillStyle = light;
    g.fillRect(0, 0, 4000, 3000);
    g.fillStyle = '#5b3a1e';
    g.fillRect(900, 400, 2200, 2300);
    g.fillStyle = '#c9a66b';
    g.fillRect(1000, 500, 980, 2100);
    g.fillRect(2020, 500, 980, 2100);
    const img = g.getImageData(0, 0, 4000, 3000);
    const d = img.data;
    let seed = 1;
    const grain = () => {
      seed = (seed * 1103515245 + 12345) >>> 0;
      return ((seed >>> 16) % 176) - 88;
    };
    for (let i = 0; i < d.length; i += 4) {
      d[i] += grain();
      d[i + 1] += grain();
      d[i + 2] += grain();
    }
    g.putImageData(img, 0, 0);
    const blob = await new Promise((done) => c.toBlob(done, 'image/jpeg', 0.98));
    const url = await new Promise((done) => {
      const reader = new FileReader();
      reader.onload = () => done(reader.result);
      reader.readAsDataURL(blob);
    });
    return url.slice(url.indexOf(',') + 1);`);
  writeFileSync(path, Buffer.from(base64, 'base64'));
  return base64;
}

// Whether every part that the stored chat list names has reached the side store.
const partsStored = () =>
  s.page(`
    const named = [];
    for (const chat of JSON.parse(localStorage.getItem('zelk_chats_v1') || '[]')) {
      if (chat.parts) named.push(...Object.values(chat.parts));
      for (const m of chat.messages) if (m.parts) named.push(...Object.values(m.parts));
    }
    const db = await new Promise((ok, fail) => {
      const r = indexedDB.open('zelk_chat_parts_v1');
      r.onsuccess = () => ok(r.result);
      r.onerror = () => fail(r.error);
    });
    const keys = await new Promise((ok, fail) => {
      const r = db.transaction('parts').objectStore('parts').getAllKeys();
      r.onsuccess = () => ok(r.result);
      r.onerror = () => fail(r.error);
    });
    db.close();
    return { named, missing: named.filter((k) => !keys.includes(k)) };`);

test('a 13 MB photo in one chat and a chat generated after it are both there after a restart', async () => {
  const photoPath = join(home.home, 'IMG_2041.JPG');
  const photo = await makePhoto(photoPath);
  assert.ok(statSync(photoPath).size >= 13_000_000, `the photo is ${statSync(photoPath).size} bytes`);

  // The photo chat: picked with the file button's chooser, sent with a text.
  await s.typeInto('[data-testid=file-input]', photoPath);
  await s.waitFor('document.querySelector("[data-testid=attached-image]")', 30000);
  await send('Шкаф-купе как на фото');
  await s.waitForText('Скрипт сохранён', 60000);
  const photoChat = await s.run('return localStorage.getItem("zelk_active_chat_v1");');

  // A second chat, generated after the photo's.
  await s.clickText('Новая модель', 'aside');
  await s.waitFor(`localStorage.getItem("zelk_active_chat_v1") !== ${JSON.stringify(photoChat)}`);
  await send('Стеллаж 1200x2000x400');
  await s.waitForText('Скрипт сохранён', 30000);
  const laterChat = await s.run('return localStorage.getItem("zelk_active_chat_v1");');

  // Both are in the stored list; the photo waits in the side store, not in the list.
  const stored = await storedChats(s);
  assert.deepEqual(stored.map((c) => c.id), [laterChat, photoChat]);
  assert.ok(JSON.stringify(stored).length < 100_000);
  const kept = await waitUntil('the side store to hold every part the list names', async () => {
    const parts = await partsStored();
    return parts.missing.length === 0 && parts;
  }, 30000);
  assert.ok(kept.named.length > 0);

  await s.close();
  s = await driver.open();
  await s.waitFor(`${SIGNED_IN} && document.querySelector("[data-testid=chat-input]")`);
  await s.watchMessageBoxes();

  // The later chat is the active one, with its request and result.
  assert.equal(await s.run('return localStorage.getItem("zelk_active_chat_v1");'), laterChat);
  await s.waitForText('Стеллаж 1200x2000x400');
  assert.equal(await results(), 2);

  // The photo chat, opened from the history, shows its text, its result and the photo itself.
  await s.clickText('История', 'aside nav');
  await s.waitFor('document.querySelectorAll(\'[data-testid="history-list"] > div\').length === 2');
  const rows = await s.run(
    `return Array.from(document.querySelectorAll('[data-testid="history-list"] > div'), (r) => r.innerText);`,
  );
  assert.match(rows[0], /Стеллаж 1200x2000x400/);
  assert.match(rows[1], /Шкаф-купе как на фото/);
  await s.run(`document.querySelectorAll('[data-testid="history-list"] > div')[1].click();`);
  await s.waitFor('location.pathname === "/chat" && document.body.innerText.includes("Шкаф-купе как на фото")');
  await s.waitFor('(document.querySelector("[data-role=user] img")?.naturalWidth ?? 0) === 4000', 30000);
  const shown = await s.run('return document.querySelector("[data-role=user] img").src;');
  assert.equal(shown.length, 'data:image/png;base64,'.length + photo.length);
  assert.equal(shown.slice(-64), photo.slice(-64));
  assert.equal(await results(), 2);
  assert.ok((await s.pageText()).includes('Скачать .js для Базиса'));
  assert.equal(await s.run('return document.querySelector("[data-testid=image-not-kept]");'), null);
  assert.deepEqual(await s.messageBoxes(), []);
  await s.saveScreenshot('chat-photo-after-restart');
});

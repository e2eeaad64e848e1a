// Chats kept across a restart of the real program when one of them holds a photo larger than the
// web view's local storage: the photo's chat and a chat generated after it are both there after the
// restart, texts, results and the photo itself.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Driver, makeHome, MORVEX, ROOT } from './webdriver.mjs';
import { requestLink, startService } from './service.mjs';

const artifacts = join(ROOT, 'build', 'e2e-artifacts');
mkdirSync(artifacts, { recursive: true });

let home;
let service;
let driver;
let s;
let env;

before(async () => {
  home = makeHome();
  service = await startService();
  env = { ...home.env, MORVEX_SERVICE_URL: service.base };
  driver = await Driver.start(env);
  s = await driver.open();
  await s.waitFor('document.body.innerText.includes("Войдите по email")');
  // The exchange folder of this run; this run's onboarding check counts as done.
  await s.run(
    `localStorage.setItem("zelk_exchange_dir", arguments[0]);
     sessionStorage.setItem("zelk_onboarding_checked", "1");
     setTimeout(() => location.reload(), 0);`,
    [join(home.home, 'exchange')],
  );
  await s.waitFor('document.readyState === "complete" && document.body.innerText.includes("Войдите по email")');
  const link = await requestLink(service.base, 'photo@example.ru');
  assert.equal(spawnSync(MORVEX, [link], { env, timeout: 10000 }).status, 0);
  await s.waitFor('document.querySelector("[data-testid=chat-input]")');
  // The user has skipped the onboarding, so the start after the restart lands in the chat too.
  const token = await s.invoke('plugin:secret-store|get', { key: 'zelk_token' });
  await fetch(`${service.base}/standards/skip`, { method: 'POST', headers: { authorization: `Bearer ${token}` } });
});

after(async () => {
  await s?.close();
  driver?.stop();
  await service?.stop();
});

async function element(using, value) {
  return Object.values(await s.call('POST', '/element', { using, value }))[0];
}

async function clickButton(text) {
  const button = await element('xpath', `//button[normalize-space(.)=${JSON.stringify(text)}]`);
  await s.call('POST', `/element/${button}/click`, {});
}

async function send(text) {
  await s.waitFor('!document.querySelector("[data-testid=chat-input]").disabled');
  await s.call('POST', `/element/${await element('css selector', '[data-testid=chat-input]')}/value`, { text });
  await s.call('POST', `/element/${await element('css selector', '[data-testid=send]')}/click`, {});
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
  await s.call('POST', `/element/${await element('css selector', '[data-testid=file-input]')}/value`, { text: photoPath });
  await s.waitFor('document.querySelector("[data-testid=attached-image]")', 30000);
  await send('Шкаф-купе как на фото');
  await s.waitFor('document.body.innerText.includes("Скрипт сохранён")', 60000);
  const photoChat = await s.run('return localStorage.getItem("zelk_active_chat_v1");');

  // A second chat, generated after the photo's.
  await clickButton('Новая модель');
  await s.waitFor(`localStorage.getItem("zelk_active_chat_v1") !== ${JSON.stringify(photoChat)}`);
  await send('Стеллаж 1200x2000x400');
  await s.waitFor('document.body.innerText.includes("Скрипт сохранён")', 30000);
  const laterChat = await s.run('return localStorage.getItem("zelk_active_chat_v1");');

  // Both are in the stored list; the photo waits in the side store, not in the list.
  const stored = await s.run('return JSON.parse(localStorage.getItem("zelk_chats_v1"));');
  assert.deepEqual(stored.map((c) => c.id), [laterChat, photoChat]);
  assert.ok(JSON.stringify(stored).length < 100_000);
  const end = Date.now() + 30000;
  let kept = await partsStored();
  while (kept.missing.length > 0 && Date.now() < end) kept = await partsStored();
  assert.ok(kept.named.length > 0);
  assert.deepEqual(kept.missing, []);

  await s.close();
  s = await driver.open();
  await s.waitFor('document.querySelector("aside nav") && document.querySelector("[data-testid=chat-input]")');
  await s.watchMessageBoxes();

  // The later chat is the active one, with its request and result.
  assert.equal(await s.run('return localStorage.getItem("zelk_active_chat_v1");'), laterChat);
  await s.waitFor('document.body.innerText.includes("Стеллаж 1200x2000x400")');
  assert.equal(await results(), 2);

  // The photo chat, opened from the history, shows its text, its result and the photo itself.
  await s.run(`Array.from(document.querySelectorAll('aside nav a')).find((a) => a.textContent.includes('История')).click();`);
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
  assert.ok(await s.run('return document.body.innerText.includes("Скачать .js для Базиса");'));
  assert.equal(await s.run('return document.querySelector("[data-testid=image-not-kept]");'), null);
  assert.deepEqual(await s.messageBoxes(), []);
  writeFileSync(join(artifacts, 'chat-photo-after-restart.png'), await s.screenshot());
});

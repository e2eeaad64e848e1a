// Text fields and secondary buttons in the real program: they have the colour of the cards they sit
// on, so each shows an edge of its own. Every place is screenshotted for a look.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Driver, makeHome, MORVEX, ROOT, sleep } from './webdriver.mjs';
import { outboxLink, startService } from './service.mjs';

const artifacts = join(ROOT, 'build', 'e2e-artifacts');
mkdirSync(artifacts, { recursive: true });

let home;
let stub;
let driver;
let s;
let env;

before(async () => {
  home = makeHome();
  stub = await startService();
  env = { ...home.env, MORVEX_SERVICE_URL: stub.base };
  driver = await Driver.start(env);
  s = await driver.open();
  // Scripts go to this run's exchange folder, read by the page as it starts.
  await s.waitFor('document.body.innerText.includes("Войдите по email")');
  await s.run('localStorage.setItem("zelk_exchange_dir", arguments[0]); setTimeout(() => location.reload(), 0);', [
    join(home.home, 'exchange'),
  ]);
  await sleep(500);
  await s.waitFor('document.body.innerText.includes("Войдите по email")');
});

after(async () => {
  await s?.close();
  driver?.stop();
  await stub?.stop();
});

async function screenshot(name) {
  await s.page('await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));');
  await sleep(400);
  writeFileSync(join(artifacts, name), Buffer.from(await s.call('GET', '/screenshot'), 'base64'));
}

// The element's edge against its own fill and against what lies behind it (the first ancestor
// with a fill of its own): the colours as the page computes them.
const EDGE = `
  const el = arguments[0];
  const cs = getComputedStyle(el);
  let behind = null;
  for (let p = el.parentElement; p && !behind; p = p.parentElement) {
    const bg = getComputedStyle(p).backgroundColor;
    if (bg !== 'rgba(0, 0, 0, 0)') behind = bg;
  }
  return { edge: cs.borderTopColor, width: cs.borderTopWidth, fill: cs.backgroundColor, behind };`;

async function element(using, value) {
  const end = Date.now() + 15000;
  for (;;) {
    try {
      return await s.call('POST', '/element', { using, value });
    } catch (err) {
      if (Date.now() > end) throw err;
      await sleep(100);
    }
  }
}

const byText = (text) => element('xpath', `//button[normalize-space(.)=${JSON.stringify(text)}]`);

async function assertEdge(what, el) {
  const { edge, width, fill, behind } = await s.run(EDGE, [el]);
  assert.equal(width, '1px', `${what}: a border`);
  assert.notEqual(edge, 'rgba(0, 0, 0, 0)', `${what}: a visible edge`);
  assert.notEqual(edge, fill, `${what}: an edge apart from its fill`);
  assert.notEqual(edge, behind, `${what}: an edge apart from what lies behind`);
}

const click = async (el) => s.call('POST', `/element/${Object.values(el)[0]}/click`, {});

test('fields and secondary buttons show their edge on every screen that has them', async () => {
  // Sign-in: the e-mail field, then "Отправить ещё раз".
  const email = await element('css selector', 'input[type=email]');
  await assertEdge('e-mail field', email);
  await screenshot('look-sign-in.png');
  await s.call('POST', `/element/${Object.values(email)[0]}/value`, { text: 'look@example.ru' });
  await click(await byText('Отправить ссылку'));
  const again = await byText('Отправить ещё раз');
  await assertEdge('"Отправить ещё раз"', again);
  await screenshot('look-sign-in-sent.png');

  // Signed in by the link; the onboarding check counts as done.
  await s.run('sessionStorage.setItem("zelk_onboarding_checked", "1");');
  assert.equal(spawnSync(MORVEX, [await outboxLink(stub.base, 'look@example.ru')], { env, timeout: 10000 }).status, 0);
  await s.waitFor('document.querySelector("[data-testid=chat-input]")');

  // The chat's result card.
  await s.call('POST', `/element/${Object.values(await element('css selector', '[data-testid=chat-input]'))[0]}/value`, {
    text: 'Шкаф-купе 2000x600x2400',
  });
  await click(await element('css selector', '[data-testid=send]'));
  for (const text of ['Копировать скрипт', 'Передать в смету']) await assertEdge(`"${text}"`, await byText(text));
  await screenshot('look-chat-result.png');

  // Settings: the exchange-folder field (focused) and "Обзор…".
  await click(await element('xpath', '//aside//a[contains(., "Настройки")]'));
  const folder = await element('css selector', 'main input.input, input.input');
  await assertEdge('exchange-folder field', folder);
  await assertEdge('"Обзор…"', await byText('Обзор…'));
  await click(folder);
  await screenshot('look-settings.png');

  // Standards: the text field.
  await click(await element('xpath', '//aside//a[contains(., "Стандарты")]'));
  await assertEdge('standards field', await element('css selector', 'textarea.input'));
  await screenshot('look-standards.png');

  // Drawings: the search.
  await click(await element('xpath', '//aside//a[contains(., "Чертежи DXF")]'));
  await assertEdge('drawings search', await element('css selector', 'input[placeholder="Поиск чертежей..."]'));
  await screenshot('look-drawings.png');
});

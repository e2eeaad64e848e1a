// Text fields and secondary buttons in the real program: they have the colour of the cards they sit
// on, so each shows an edge of its own. Every place is screenshotted for a look.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { Driver, launchAgain, makeHome } from './webdriver.mjs';
import { outboxLink, startService } from './service.mjs';
import { SIGN_IN_FORM } from './screens.mjs';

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
  await s.waitFor(SIGN_IN_FORM);
  await s.run('localStorage.setItem("zelk_exchange_dir", arguments[0]);', [join(home.home, 'exchange')]);
  await s.reload();
  await s.waitFor(SIGN_IN_FORM);
});

after(async () => {
  await driver?.stop();
  await stub?.stop();
});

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

const byText = (text) => s.findXPath(`//button[normalize-space(.)=${JSON.stringify(text)}]`);

async function assertEdge(what, el) {
  const { edge, width, fill, behind } = await s.run(EDGE, [{ 'element-6066-11e4-a52e-4f735466cecf': el }]);
  assert.equal(width, '1px', `${what}: a border`);
  assert.notEqual(edge, 'rgba(0, 0, 0, 0)', `${what}: a visible edge`);
  assert.notEqual(edge, fill, `${what}: an edge apart from its fill`);
  assert.notEqual(edge, behind, `${what}: an edge apart from what lies behind`);
}

const click = (id) => s.call('POST', `/element/${id}/click`, {});

test('fields and secondary buttons show their edge on every screen that has them', async () => {
  // Sign-in: the e-mail field, then "Отправить ещё раз".
  await assertEdge('e-mail field', await s.find('input[type=email]'));
  await s.saveScreenshot('look-sign-in');
  await s.typeInto('input[type=email]', 'look@example.ru');
  await s.clickText('Отправить ссылку');
  await assertEdge('"Отправить ещё раз"', await byText('Отправить ещё раз'));
  await s.saveScreenshot('look-sign-in-sent');

  // Signed in by the link; the onboarding check counts as done.
  await s.run('sessionStorage.setItem("zelk_onboarding_checked", "1");');
  assert.equal(launchAgain(env, [await outboxLink(stub.base, 'look@example.ru')]).status, 0);
  await s.waitFor('document.querySelector("[data-testid=chat-input]")');

  // The chat's result card.
  await s.typeInto('[data-testid=chat-input]', 'Шкаф-купе 2000x600x2400');
  await s.click('[data-testid=send]');
  for (const text of ['Копировать скрипт', 'Передать в смету']) await assertEdge(`"${text}"`, await byText(text));
  await s.waitFor('!document.querySelector("[data-testid=progress]")');
  await s.saveScreenshot('look-chat-result');

  // Settings: the exchange-folder field (focused) and "Обзор…".
  await s.clickText('Настройки', 'aside');
  const folder = await s.find('input.input');
  await assertEdge('exchange-folder field', folder);
  await assertEdge('"Обзор…"', await byText('Обзор…'));
  await click(folder);
  await s.saveScreenshot('look-settings');

  // Standards: the text field.
  await s.clickText('Стандарты', 'aside');
  await assertEdge('standards field', await s.find('textarea.input'));
  await s.saveScreenshot('look-standards');

  // Drawings: the search.
  await s.clickText('Чертежи DXF', 'aside');
  await assertEdge('drawings search', await s.find('input[placeholder="Поиск чертежей..."]'));
  await s.saveScreenshot('look-drawings');
});

// Answers the pages do not expect, through the real program: an odd /me at start, a service that
// stops answering the credit poll, replies that are cut, oversized, without a text or never come,
// and a screen that fails to draw. No screen may go blank, nothing may stall, and what the user is
// told is Russian.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Driver, launchAgain, makeHome, sleep } from './webdriver.mjs';
import { requestLink, serviceRequest, startRelay, startService } from './service.mjs';
import { SIGN_IN_FORM, SIGNED_IN } from './screens.mjs';

const UNREADABLE = 'Сервис прислал ответ, который не удалось прочитать.';

let stub;
let relay;
let driver;
let env;
let s;

// Arms the stand-in: the next `count` requests to `path` answer as `mode` says (see its README).
const arm = (body) => serviceRequest(stub.base, 'POST', '/__test/fail', body);
const disarm = () => serviceRequest(stub.base, 'DELETE', '/__test/fail');
const hanging = () => serviceRequest(stub.base, 'GET', '/__test/hanging');
const text = () => s.pageText();
const shows = (words, ms = 15000) => s.waitFor(`document.body.innerText.includes(${JSON.stringify(words)})`, ms);
const clickLink = (label) => s.clickText(label, 'aside nav');

async function generate(request) {
  // The field takes a new request once the last one has ended.
  await s.waitFor('document.querySelector("[data-testid=chat-input]") && !document.querySelector("[data-testid=chat-input]").disabled');
  await s.typeInto('[data-testid=chat-input]', request);
  await s.click('[data-testid=send]');
}

const path = () => s.run('return location.pathname;');

before(async () => {
  stub = await startService();
  // The program reaches the stand-in through a relay the tests can take down.
  relay = await startRelay(stub.base);
  env = { ...makeHome().env, MORVEX_SERVICE_URL: relay.url() };
  driver = await Driver.start(env);
  s = await driver.open();
  await s.waitFor(SIGN_IN_FORM);
  assert.equal(launchAgain(env, [await requestLink(stub.base, 'replies@example.ru')]).status, 0);
  await s.waitFor(SIGNED_IN);
  // The designer has passed on the onboarding, so no start sends them there.
  const token = await s.invoke('plugin:secret-store|get', { key: 'zelk_token' });
  await serviceRequest(stub.base, 'POST', '/standards/skip', {}, token);
});

after(async () => {
  await driver?.stop();
  await relay?.down();
  await stub?.stop();
});

test('a /me user whose name is an object signs in at start instead of blanking the window', async () => {
  await s.close();
  await arm({ path: '/me', mode: 'reply', reply: { user: { id: 1, name: { first: 'Анна', last: 'Петрова' } } }, count: 3 });
  s = await driver.open();
  try {
    await s.waitFor(SIGNED_IN);
    await s.waitFor('document.querySelector("[data-testid=chat-input]")');
  } catch (e) {
    await s.saveScreenshot('replies-me-failed');
    throw e;
  }
  await s.waitFor('document.querySelector("[data-testid=credit-balance]").innerText !== "…"');
  await s.saveScreenshot('replies-me-odd-name');
  assert.match(await s.run('return document.querySelector("aside").innerText;'), /Кредиты:/);
  await disarm();
});

test('a credit poll the service never answers is cancelled and never holds up a generation', async () => {
  await s.watchMessageBoxes();
  await arm({ path: '/credits', mode: 'hang', count: 1000 });
  // A designer moving about: every change of screen asks for the balance again.
  const tour = ['История', 'Настройки', 'Генерация моделей', 'Стандарты', 'История', 'Генерация моделей', 'Настройки', 'История', 'Генерация моделей'];
  for (const label of tour) {
    await clickLink(label);
    await sleep(300);
  }
  assert.equal(await path(), '/chat');
  // Each screen left behind gave its request up.
  await sleep(500);
  const held = await hanging();
  assert.ok(held.open <= 1, `requests left open: ${JSON.stringify(held)}`);
  assert.ok(held.total >= tour.length, `every change of screen asked: ${JSON.stringify(held)}`);

  await generate('Шкаф 1200x600x2000');
  try {
    await shows('Модель успешно сформирована.', 20000);
  } catch (e) {
    await s.saveScreenshot('replies-generation-stalled');
    throw e;
  }
  assert.ok((await hanging()).open <= 1);
  await disarm();
});

test('a generation whose service is gone, or whose reply is cut or bare, is told in Russian', async () => {
  await relay.down();
  try {
    await generate('Тумба 600x450x800');
    await shows('Ошибка: Нет связи с сервисом. Проверьте подключение к интернету и попробуйте ещё раз.');
  } finally {
    await relay.up();
  }
  await arm({ path: '/generate', mode: 'non-json', status: 200, message: '{"dsl":{"type":"wardr' });
  await generate('Тумба 600x450x800');
  await shows(`Ошибка: ${UNREADABLE}`);
  await arm({ path: '/generate', mode: 'non-json', status: 502, statusText: '', message: '' });
  await generate('Тумба 600x450x800');
  await shows('Ошибка: Сервис ответил ошибкой (HTTP 502).');
  await arm({ path: '/generate', mode: 'json-error', status: 402, message: 'Недостаточно кредитов: нужно 10, на балансе 0' });
  await generate('Тумба 600x450x800');
  await shows('Ошибка: Недостаточно кредитов: нужно 10, на балансе 0');
  const shown = await text();
  for (const english of ['Load failed', 'did not match the expected pattern', 'unknown', '[object Object]']) {
    assert.ok(!shown.includes(english), `"${english}" reached the screen`);
  }
  await s.saveScreenshot('replies-chat-errors');
});

test('billing refuses an oversized or odd plan list with a text, and the sidebar stays usable', async () => {
  await arm({ path: '/plans', mode: 'reply', reply: { items: [], pad: 'x'.repeat(6 * 1024 * 1024) } });
  await clickLink('Биллинг');
  await shows('Не удалось загрузить биллинг: Ответ сервиса слишком большой (больше 4 МБ), он не принят.');
  await s.saveScreenshot('replies-billing-too-large');
  await arm({ path: '/plans', mode: 'reply', reply: { items: 'все тарифы' } });
  await s.clickText('Повторить');
  await shows(`Не удалось загрузить биллинг: ${UNREADABLE}`);
  await s.saveScreenshot('replies-billing-odd');
  await s.clickText('Повторить');
  await shows('Пакеты кредитов (разовая покупка)');
  // A simulated payment whose intent id is not text: a message box, the screen stays.
  await arm({ path: '/billing/checkout', mode: 'reply', reply: { intent_id: { id: 1 }, mock: true, currency: 'RUB', amount_cents: 100, credits_to_grant: 1 } });
  await s.clickText('Купить');
  await s.waitFor(`window.__boxes.includes(${JSON.stringify(`Ошибка: ${UNREADABLE}`)})`);
  await shows('Пакеты кредитов (разовая покупка)');
  await clickLink('Генерация моделей');
});

test('a standards load that fails without a text says so', async () => {
  await arm({ path: '/standards', method: 'GET', mode: 'non-json', status: 500, statusText: '', message: '' });
  await clickLink('Стандарты');
  await shows('Не удалось загрузить ваши стандарты: Сервис ответил ошибкой (HTTP 500). Сохранение заменит описание, которое хранит сервис.');
  await s.saveScreenshot('replies-standards-load-failed');
  await clickLink('Генерация моделей');
});

test('a screen that fails to draw shows a Russian notice with a way back, beside a working sidebar', async () => {
  // The history screen draws its dates through the locale's date format: make that fail once.
  await s.run(`
    window.__dateFormat = Object.getOwnPropertyDescriptor(Intl.DateTimeFormat.prototype, 'format');
    Object.defineProperty(Intl.DateTimeFormat.prototype, 'format', {
      configurable: true,
      get() { throw new TypeError("Cannot read properties of undefined (reading 'format')"); },
    });`);
  await clickLink('История');
  await shows('На этой странице произошла ошибка');
  await s.saveScreenshot('replies-boundary');
  assert.ok(await s.run(`return !!(${SIGNED_IN});`));
  await s.run(`Object.defineProperty(Intl.DateTimeFormat.prototype, 'format', window.__dateFormat);`);
  await s.clickText('Открыть экран заново');
  await s.waitFor('!document.body.innerText.includes("На этой странице произошла ошибка")');
  assert.equal(await path(), '/history');
  await s.clickText('Новая модель');
  await s.waitFor('document.querySelector("[data-testid=chat-input]")');
  assert.equal(await path(), '/chat');
});

test('the sign-in form says in Russian why a link could not be sent', async () => {
  await s.clickText('Выйти');
  await s.waitFor('!!document.querySelector("input[type=email]")');
  await arm({ path: '/auth/request', mode: 'non-json', status: 502, statusText: '', message: '' });
  await s.typeInto('input[type=email]', 'replies@example.ru');
  await s.clickText('Отправить ссылку');
  await shows('Сервис ответил ошибкой (HTTP 502).');
  await s.saveScreenshot('replies-sign-in-error');
  await relay.down();
  try {
    await s.clickText('Отправить ссылку');
    await shows('Нет связи с сервисом. Проверьте подключение к интернету и попробуйте ещё раз.');
  } finally {
    await relay.up();
  }
});

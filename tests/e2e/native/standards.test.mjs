// Flows of the standards, onboarding, questionnaire, billing and drawings screens through the real
// program, with the stand-in service and a private copy of the knowledge base.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Driver, makeHome, MORVEX, PROGRAM_DIR, ROOT, sleep } from './webdriver.mjs';
import { startService } from './service.mjs';

const artifacts = join(ROOT, 'build', 'e2e-artifacts');
mkdirSync(artifacts, { recursive: true });

const kbPath = join(PROGRAM_DIR, 'resources', 'knowledge_base.db');

let home;
let stub;
let base;
let env;
let driver;
let s;

async function svc(path, init = {}) {
  const res = await fetch(base + path, {
    ...init,
    headers: { 'content-type': 'application/json', ...(init.headers ?? {}) },
  });
  return res.json();
}

const armFailure = (failure) => svc('/__test/fail', { method: 'POST', body: JSON.stringify(failure) });

function sql(query) {
  const out = spawnSync('sqlite3', ['-json', kbPath, query], { encoding: 'utf8' });
  assert.equal(out.status, 0, out.stderr);
  return out.stdout.trim() ? JSON.parse(out.stdout) : [];
}

const quote = (text) => `"${text.replace(/"/g, '\\"')}"`;

async function find(xpath, ms = 15000) {
  const end = Date.now() + ms;
  for (;;) {
    try {
      const el = await s.call('POST', '/element', { using: 'xpath', value: xpath });
      return Object.values(el)[0];
    } catch (err) {
      if (Date.now() > end) throw err;
      await sleep(100);
    }
  }
}

async function click(xpath) {
  const id = await find(xpath);
  await s.call('POST', `/element/${id}/click`, {});
}

// A button (or link) whose text holds `text`.
const button = (text) => `//*[self::button or self::a][contains(normalize-space(.), ${quote(text)})]`;
const clickButton = (text) => click(button(text));

async function type(xpath, text) {
  const id = await find(xpath);
  await s.call('POST', `/element/${id}/clear`, {});
  await s.call('POST', `/element/${id}/value`, { text });
}

const bodyText = () => s.run('return document.body.innerText;');
// textContent: innerText shows headings as their style writes them (upper case).
const waitText = (text, ms) => s.waitFor(`document.body.textContent.includes(${JSON.stringify(text)})`, ms);
const pathname = () => s.run('return location.pathname;');
// The sidebar's balance, as a number.
const sidebarBalance = async () =>
  Number((await s.run('return document.querySelector("[data-testid=credit-balance]").textContent;')).replace(/\D/g, ''));

async function screenshot(name) {
  // The screenshot shows the last painted frame: let the new one reach the screen.
  await s.page('await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));');
  await sleep(400);
  writeFileSync(join(artifacts, `standards-${name}.png`), Buffer.from(await s.call('GET', '/screenshot'), 'base64'));
}

before(async () => {
  stub = await startService();
  base = stub.base;
  home = makeHome();
  env = { ...home.env, MORVEX_SERVICE_URL: base };
  driver = await Driver.start(env);
  s = await driver.open();

  // A new user signs in by the e-mailed link, which a second launch hands to the running program.
  await waitText('Войдите по email');
  await svc('/auth/request', { method: 'POST', body: JSON.stringify({ email: 'novice@example.ru' }) });
  const { items } = await svc('/__test/outbox?email=novice@example.ru');
  assert.equal(spawnSync(MORVEX, [items[0].link], { env, timeout: 10000 }).status, 0);
  await s.waitFor('document.querySelector("nav")');
});

after(async () => {
  await s?.close();
  driver?.stop();
  stub?.stop();
});

test('a new user is led through onboarding and the questionnaire; the knowledge base keeps the choices', async () => {
  // The sidebar's check finds the user neither onboarded nor skipped.
  await waitText('Расскажите как вы делаете мебель');
  assert.equal(await pathname(), '/onboarding');
  await screenshot('onboarding');

  const questions = await s.invoke('load_onboarding_questions', {});
  assert.ok(questions.length > 0);
  const startedAt = Date.now();
  await clickButton('Ответить на вопросы');

  const chosen = {};
  for (const [i, q] of questions.entries()) {
    await waitText(`Вопрос ${i + 1} из ${questions.length}`);
    assert.ok((await bodyText()).includes(q.question_text_ru));
    const option = q.options[i % q.options.length];
    await click(`//button[.//span[normalize-space(.)=${quote(option.option_text_ru)}]]`);
    chosen[q.question_id] = option.option_id;
    if (i === 1) await screenshot('question');
    await clickButton(i === questions.length - 1 ? 'Завершить' : 'Далее');
  }
  await waitText('Ваша конфигурация создана');
  await click(`//summary[contains(normalize-space(.), ${quote('Показать все параметры')})]`);
  await screenshot('questionnaire-result');

  // The questionnaire answered under its own id, the newest in the knowledge base.
  const [{ user_id: userId }] = sql('SELECT user_id FROM user_questionnaire_answers ORDER BY answer_id DESC LIMIT 1');
  const stamp = /^device_(\d+)$/.exec(userId);
  assert.ok(stamp, userId);
  assert.ok(Number(stamp[1]) >= startedAt - 1000 && Number(stamp[1]) <= Date.now());
  const stored = sql(`SELECT question_id, option_id FROM user_questionnaire_answers WHERE user_id = '${userId}'`);
  assert.deepEqual(Object.fromEntries(stored.map((r) => [r.question_id, r.option_id])), chosen);

  const config = await s.invoke('get_user_configuration', { userId });
  const optionList = Object.values(chosen).map((o) => `'${o}'`).join(',');
  const setParameters = sql(
    `SELECT parameter_name, parameter_value FROM option_rule_mappings
     WHERE action_type = 'set_parameter' AND option_id IN (${optionList})`,
  );
  assert.ok(setParameters.length > 0);
  for (const { parameter_name: name, parameter_value: value } of setParameters) {
    assert.equal(config.parameters[name], value, name);
  }
  const shownCount = Number(await s.run('return document.querySelector("[data-testid=parameter-count]").textContent;'));
  assert.equal(shownCount, Object.keys(config.parameters).length);

  await clickButton('Продолжить в MORVEX');
  await s.waitFor('location.pathname === "/chat"');
});

test('a failed load of the standards offers no save; saved standards are read back after a restart', async () => {
  await armFailure({ path: '/standards', method: 'GET', mode: 'json-error', status: 503, message: 'Стандарты недоступны' });
  await clickButton('Стандарты');
  await waitText('Стандарты недоступны');
  assert.equal(await s.run('return [...document.querySelectorAll("button")].find((b) => b.textContent.includes("Сохранить стандарты")).disabled;'), true);
  await screenshot('standards-load-failed');

  // Leaving and coming back loads again.
  await clickButton('В чат');
  await clickButton('Стандарты');
  await waitText('Ваш рассказ');
  const text = 'Работаю на ЛДСП 18 мм, задняя стенка МДФ 6 в паз. Цоколь 100 мм отдельный. Кромка ABS 0.4. Никаких конфирматов.';
  await type('//textarea', text);
  await clickButton('Сохранить стандарты');
  await waitText('Сохранено');
  await waitText('Основные параметры (что понял AI)');
  await screenshot('standards');

  await s.close();
  s = await driver.open();
  await s.waitFor('document.querySelector("nav")');
  await clickButton('Стандарты');
  await waitText('Основные параметры (что понял AI)');
  assert.equal(await s.run('return document.querySelector("textarea").value;'), text);
  const shown = await bodyText();
  for (const part of ['ЛДСП 18 мм', 'МДФ 6 мм (в паз)', 'отдельный, 100 мм', 'ABS 0.4', 'Никаких конфирматов']) {
    assert.ok(shown.includes(part), part);
  }
});

test('the settings\' request shows onboarding again; a free description is parsed and reviewed', async () => {
  // The user is onboarded now: only force_onboarding brings the choice back, and it is used up.
  await s.run('localStorage.setItem("force_onboarding", "1"); history.pushState({}, "", "/onboarding"); dispatchEvent(new PopStateEvent("popstate"));');
  await waitText('Рассказать свободно');
  assert.equal(await s.run('return localStorage.getItem("force_onboarding");'), null);
  await clickButton('Рассказать свободно');
  await clickButton('🎙 Записать голосом');
  await waitText('Нажмите «Записать голосом»');
  await screenshot('onboarding-voice');
  await clickButton('Назад');
  await clickButton('Рассказать свободно');
  const text = '  Кромка ПВХ 2 мм. Цоколь 80 мм на ножках.  ';
  await type('//textarea', text);
  await clickButton('Готово, разобрать стандарты');
  await waitText('Вот как я понял ваши стандарты');
  const shown = await bodyText();
  assert.ok(shown.includes('ПВХ 2 мм'));
  assert.ok(shown.includes('на ножках, 80 мм'));
  assert.ok(shown.includes('не упомянуто → глобальный дефолт'));
  await click(`//summary[contains(normalize-space(.), ${quote('Ваш исходный текст')})]`);
  await screenshot('onboarding-review');
  await clickButton('Продолжить → в чат');
  await s.waitFor('location.pathname === "/chat"');
  const stored = await svc('/standards', { headers: { authorization: `Bearer ${await s.invoke('plugin:secret-store|get', { key: 'zelk_token' })}` } });
  assert.equal(stored.raw_text, text.trim());
  assert.equal(stored.source, 'voice');
});

test('a failed first load of billing shows a retry; a simulated purchase raises the sidebar balance; a failed one changes nothing', async () => {
  await armFailure({ path: '/plans', mode: 'json-error', status: 503, message: 'нет тарифов' });
  await clickButton('Биллинг');
  await waitText('Повторить');
  assert.ok((await bodyText()).includes('plans 503'));
  await screenshot('billing-load-failed');
  await clickButton('Повторить');
  await waitText('Текущий баланс');

  await s.waitFor('/\\d/.test(document.querySelector("[data-testid=credit-balance]").textContent)');
  const before = await sidebarBalance();
  await screenshot('billing');
  await clickButton('🇷🇺 Россия (ЮKassa)');
  await waitText('Бесплатно');
  const roubles = (await bodyText()).replace(/\u00a0/g, ' ');
  assert.ok(roubles.includes('1 490 ₽') && roubles.includes('Про'), 'prices and names in roubles');
  await screenshot('billing-ru');
  await clickButton('🌍 Мир (Stripe)');
  await waitText('$19.90');

  await click('//*[@data-testid="plan-pack_500"]//button');
  await s.waitFor('document.querySelector("[data-testid=mock-dialog]")');
  await screenshot('billing-mock-dialog');
  await clickButton('Оплатить (симуляция)');
  await s.waitFor('!document.querySelector("[data-testid=mock-dialog]") && !!document.querySelector("[data-testid=billing-balance]")');
  // The sidebar shares nothing with the screen: it shows the purchase at the next change of screen.
  await clickButton('Генерация моделей');
  await clickButton('Биллинг');
  await s.waitFor(`Number(document.querySelector("[data-testid=credit-balance]").textContent.replace(/\\D/g, "")) === ${before + 500}`);

  // A refused simulated payment, and a checkout the service turns down.
  await click('//*[@data-testid="plan-pack_100"]//button');
  await s.waitFor('document.querySelector("[data-testid=mock-dialog]")');
  await clickButton('Отказ');
  await s.waitFor('!document.querySelector("[data-testid=mock-dialog]") && !!document.querySelector("[data-testid=billing-balance]")');

  await s.watchMessageBoxes();
  await armFailure({ path: '/billing/checkout', mode: 'non-json', status: 500, message: 'платёжный шлюз недоступен' });
  await click('//*[@data-testid="plan-pack_100"]//button');
  await s.waitFor('window.__boxes.length === 1');
  assert.deepEqual(await s.messageBoxes(), ['Ошибка: checkout 500: платёжный шлюз недоступен']);
  assert.equal(await s.run('return !!document.querySelector("[data-testid=mock-dialog]");'), false);

  await click(`//button[contains(normalize-space(.), ${quote('История')})]`);
  await s.waitFor('document.querySelector("[data-testid=history-dialog]")');
  const history = await s.run('return document.querySelector("[data-testid=history-dialog]").textContent;');
  assert.ok(history.includes('💳 Покупка') && history.includes('+500') && history.includes('🎁 Начисление'));
  await screenshot('billing-history');
  await click('//*[@data-testid="history-dialog"]//button[@title="Закрыть"]');

  await clickButton('Генерация моделей');
  await clickButton('Биллинг');
  await waitText('Текущий баланс');
  await sleep(500);
  assert.equal(await sidebarBalance(), before + 500);
  const credits = await s.page(
    `const r = await fetch(args[0] + '/credits', { headers: { authorization: 'Bearer ' + await window.__MORVEX__.invoke('plugin:secret-store|get', { key: 'zelk_token' }) } });
     return (await r.json()).balance;`,
    [base],
  );
  assert.equal(credits, before + 500);
});

test('the drawings screen searches its samples and answers in its chat', async () => {
  await clickButton('Чертежи DXF');
  await waitText('Добро пожаловать в модуль чертежей');
  await type('//input[@placeholder="Поиск чертежей..."]', 'купе');
  await s.waitFor('document.querySelectorAll("[data-drawing]").length === 1');
  assert.ok((await bodyText()).includes('Шкаф-купе 2000x600x2400'));
  assert.ok((await bodyText()).includes('Всего: 3'));
  await type('//input[@placeholder="Поиск чертежей..."]', 'шкаф кухня');
  await waitText('Ничего не найдено');
  await type('//input[@placeholder="Поиск чертежей..."]', 'x');
  await s.waitFor('document.querySelectorAll("[data-drawing]").length === 2');

  await click('//*[@data-drawing="1"]');
  await waitText('ID: 1');
  await click('//button[@title="Дополнительно"]');
  await waitText('Удалить чертёж');
  await type('//textarea', 'Добавь петли Blum');
  await clickButton('Отправить');
  await waitText('Понял ваш запрос. Сейчас обновлю чертёж...', 5000);
  await screenshot('drawings');
});

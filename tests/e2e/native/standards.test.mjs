// Flows of the standards, onboarding, questionnaire, billing and drawings screens through the real
// program, with the stand-in service and a private copy of the knowledge base.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { Driver, launchAgain, makeHome, PROGRAM_DIR } from './webdriver.mjs';
import { requestLink, serviceRequest, startService } from './service.mjs';
import { SIDEBAR_BALANCE, SIGN_IN_FORM, SIGNED_IN } from './screens.mjs';

const kbPath = join(PROGRAM_DIR, 'resources', 'knowledge_base.db');

let stub;
let base;
let driver;
let s;

const armFailure = (failure) => serviceRequest(base, 'POST', '/__test/fail', failure);
const token = () => s.invoke('plugin:secret-store|get', { key: 'zelk_token' });

function sql(query) {
  const out = spawnSync('sqlite3', ['-json', kbPath, query], { encoding: 'utf8' });
  assert.equal(out.status, 0, out.stderr);
  return out.stdout.trim() ? JSON.parse(out.stdout) : [];
}

const quote = (text) => `"${text.replace(/"/g, '\\"')}"`;

const pathname = () => s.run('return location.pathname;');
const sidebarBalance = () => s.run(`return ${SIDEBAR_BALANCE};`);
const sidebarShows = (balance) => s.waitFor(`${SIDEBAR_BALANCE} === ${balance}`);
const screenshot = (name) => s.saveScreenshot(`standards-${name}`);

before(async () => {
  stub = await startService();
  base = stub.base;
  const home = makeHome();
  const env = { ...home.env, MORVEX_SERVICE_URL: base };
  driver = await Driver.start(env);
  s = await driver.open();

  // A new user signs in by the e-mailed link, which a second launch hands to the running program.
  await s.waitFor(SIGN_IN_FORM);
  assert.equal(launchAgain(env, [await requestLink(base, 'novice@example.ru')]).status, 0);
  await s.waitFor(SIGNED_IN);
});

after(async () => {
  await driver?.stop();
  await stub?.stop();
});

test('a new user is led through onboarding and the questionnaire; the knowledge base keeps the choices', async () => {
  // The sidebar's check finds the user neither onboarded nor skipped.
  await s.waitForText('Расскажите как вы делаете мебель');
  assert.equal(await pathname(), '/onboarding');
  await screenshot('onboarding');

  const questions = await s.invoke('load_onboarding_questions', {});
  assert.ok(questions.length > 0);
  const startedAt = Date.now();
  await s.clickTextContaining('Ответить на вопросы');

  const chosen = {};
  for (const [i, q] of questions.entries()) {
    await s.waitForText(`Вопрос ${i + 1} из ${questions.length}`);
    assert.ok((await s.pageText()).includes(q.question_text_ru));
    const option = q.options[i % q.options.length];
    await s.clickXPath(`//button[.//span[normalize-space(.)=${quote(option.option_text_ru)}]]`);
    chosen[q.question_id] = option.option_id;
    if (i === 1) await screenshot('question');
    await s.clickText(i === questions.length - 1 ? 'Завершить' : 'Далее');
  }
  await s.waitForText('Ваша конфигурация создана');
  await s.clickTextContaining('Показать все параметры (');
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

  await s.clickText('Продолжить в MORVEX');
  await s.waitFor('location.pathname === "/chat"');
});

test('a failed load of the standards offers no save; saved standards are read back after a restart', async () => {
  await armFailure({ path: '/standards', method: 'GET', mode: 'json-error', status: 503, message: 'Стандарты недоступны' });
  await s.clickText('Стандарты');
  await s.waitForText('Стандарты недоступны');
  assert.equal(await s.run('return [...document.querySelectorAll("button")].find((b) => b.textContent.includes("Сохранить стандарты")).disabled;'), true);
  await screenshot('standards-load-failed');

  // Leaving and coming back loads again.
  await s.clickText('В чат');
  await s.clickText('Стандарты');
  await s.waitForText('Ваш рассказ');
  const text = 'Работаю на ЛДСП 18 мм, задняя стенка МДФ 6 в паз. Цоколь 100 мм отдельный. Кромка ABS 0.4. Никаких конфирматов.';
  await s.typeOver('textarea', text);
  await s.clickText('Сохранить стандарты');
  await s.waitForText('Сохранено');
  await s.waitForText('Основные параметры (что понял AI)');
  await screenshot('standards');

  await s.close();
  s = await driver.open();
  await s.waitFor('document.querySelector("nav")');
  await s.clickText('Стандарты');
  await s.waitForText('Основные параметры (что понял AI)');
  assert.equal(await s.run('return document.querySelector("textarea").value;'), text);
  const shown = await s.pageText();
  for (const part of ['ЛДСП 18 мм', 'МДФ 6 мм (в паз)', 'отдельный, 100 мм', 'ABS 0.4', 'Никаких конфирматов']) {
    assert.ok(shown.includes(part), part);
  }
});

test('the settings\' request shows onboarding again; a free description is parsed and reviewed', async () => {
  // The user is onboarded now: only force_onboarding brings the choice back, and it is used up.
  await s.run('localStorage.setItem("force_onboarding", "1"); history.pushState({}, "", "/onboarding"); dispatchEvent(new PopStateEvent("popstate"));');
  await s.waitForText('Рассказать свободно');
  assert.equal(await s.run('return localStorage.getItem("force_onboarding");'), null);
  await s.clickTextContaining('Рассказать свободно');
  await s.clickText('🎙 Записать голосом');
  await s.waitForText('Нажмите «Записать голосом»');
  await screenshot('onboarding-voice');
  await s.clickText('Назад');
  await s.clickTextContaining('Рассказать свободно');
  const text = '  Кромка ПВХ 2 мм. Цоколь 80 мм на ножках.  ';
  await s.typeOver('textarea', text);
  await s.clickText('Готово, разобрать стандарты');
  await s.waitForText('Вот как я понял ваши стандарты');
  const shown = await s.pageText();
  assert.ok(shown.includes('ПВХ 2 мм'));
  assert.ok(shown.includes('на ножках, 80 мм'));
  assert.ok(shown.includes('не упомянуто → глобальный дефолт'));
  await s.clickText('Ваш исходный текст');
  await screenshot('onboarding-review');
  await s.clickText('Продолжить → в чат');
  await s.waitFor('location.pathname === "/chat"');
  const stored = await serviceRequest(base, 'GET', '/standards', undefined, await token());
  assert.equal(stored.raw_text, text.trim());
  assert.equal(stored.source, 'voice');
});

test('a failed first load of billing shows a retry; a simulated purchase raises the sidebar balance; a failed one changes nothing', async () => {
  await armFailure({ path: '/plans', mode: 'json-error', status: 503, message: 'нет тарифов' });
  await s.clickText('Биллинг');
  await s.waitForText('Повторить');
  assert.ok((await s.pageText()).includes('plans 503'));
  await screenshot('billing-load-failed');
  await s.clickText('Повторить');
  await s.waitForText('Текущий баланс');

  await s.waitFor(`${SIDEBAR_BALANCE} >= 0`);
  const before = await sidebarBalance();
  await screenshot('billing');
  await s.clickText('🇷🇺 Россия (ЮKassa)');
  await s.waitForText('Бесплатно');
  const roubles = (await s.pageText()).replace(/\u00a0/g, ' ');
  assert.ok(roubles.includes('1 490 ₽') && roubles.includes('Про'), 'prices and names in roubles');
  await screenshot('billing-ru');
  await s.clickText('🌍 Мир (Stripe)');
  await s.waitForText('$19.90');

  await s.click('[data-testid="plan-pack_500"] button');
  await s.waitFor('document.querySelector("[data-testid=mock-dialog]")');
  await screenshot('billing-mock-dialog');
  await s.clickText('Оплатить (симуляция)');
  await s.waitFor('!document.querySelector("[data-testid=mock-dialog]") && !!document.querySelector("[data-testid=billing-balance]")');
  // The sidebar shares nothing with the screen: it shows the purchase at the next change of screen.
  await s.clickText('Генерация моделей');
  await s.clickText('Биллинг');
  await sidebarShows(before + 500);

  // A refused simulated payment, and a checkout the service turns down.
  await s.click('[data-testid="plan-pack_100"] button');
  await s.waitFor('document.querySelector("[data-testid=mock-dialog]")');
  await s.clickText('❌ Отказ');
  await s.waitFor('!document.querySelector("[data-testid=mock-dialog]") && !!document.querySelector("[data-testid=billing-balance]")');

  await s.watchMessageBoxes();
  await armFailure({ path: '/billing/checkout', mode: 'non-json', status: 500, message: 'платёжный шлюз недоступен' });
  await s.click('[data-testid="plan-pack_100"] button');
  await s.waitFor('window.__boxes.length === 1');
  assert.deepEqual(await s.messageBoxes(), ['Ошибка: checkout 500: платёжный шлюз недоступен']);
  assert.equal(await s.run('return !!document.querySelector("[data-testid=mock-dialog]");'), false);

  await s.clickText('История', 'main');
  await s.waitFor('document.querySelector("[data-testid=history-dialog]")');
  const history = await s.run('return document.querySelector("[data-testid=history-dialog]").textContent;');
  assert.ok(history.includes('💳 Покупка') && history.includes('+500') && history.includes('🎁 Начисление'));
  await screenshot('billing-history');
  await s.click('[data-testid="history-dialog"] button[title="Закрыть"]');

  await s.clickText('Генерация моделей');
  await s.clickText('Биллинг');
  await s.waitForText('Текущий баланс');
  const credits = await s.page(
    `const r = await fetch(args[0] + '/credits', { headers: { authorization: 'Bearer ' + await window.__MORVEX__.invoke('plugin:secret-store|get', { key: 'zelk_token' }) } });
     return (await r.json()).balance;`,
    [base],
  );
  assert.equal(credits, before + 500);
  await sidebarShows(credits);
});

test('the drawings screen searches its samples and answers in its chat', async () => {
  await s.clickText('Чертежи DXF');
  await s.waitForText('Добро пожаловать в модуль чертежей');
  await s.typeOver('input[placeholder="Поиск чертежей..."]', 'купе');
  await s.waitFor('document.querySelectorAll("[data-drawing]").length === 1');
  assert.ok((await s.pageText()).includes('Шкаф-купе 2000x600x2400'));
  assert.ok((await s.pageText()).includes('Всего: 3'));
  await s.typeOver('input[placeholder="Поиск чертежей..."]', 'шкаф кухня');
  await s.waitForText('Ничего не найдено');
  await s.typeOver('input[placeholder="Поиск чертежей..."]', 'x');
  await s.waitFor('document.querySelectorAll("[data-drawing]").length === 2');

  await s.click('[data-drawing="1"]');
  await s.waitForText('ID: 1');
  await s.click('button[title="Дополнительно"]');
  await s.waitForText('Удалить чертёж');
  await s.typeOver('textarea', 'Добавь петли Blum');
  await s.clickText('Отправить');
  await s.waitForText('Понял ваш запрос. Сейчас обновлю чертёж...', 5000);
  await screenshot('drawings');
});

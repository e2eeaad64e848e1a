// The program and the stand-in service stopped and started again, as two `scripts/run` in a row: the
// service keeps its records in its state file, the program its token in the keyring, so the second
// start is signed in with the standards and the balance of the first.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Driver, launchAgain, makeHome, sleep } from './webdriver.mjs';
import { requestLink, startService } from './service.mjs';
import { SIDEBAR_BALANCE as BALANCE, SIGN_IN_FORM } from './screens.mjs';

const STANDARDS = 'Работаю на ЛДСП 18 мм, задняя стенка ДВП 3 мм в паз. Кромка ABS 0.4.';

// The program and the service as one run: the same profile and state file each time.
async function run(home, state) {
  const service = await startService({ state });
  const env = { ...home.env, MORVEX_SERVICE_URL: service.base };
  const driver = await Driver.start(env);
  const s = await driver.open();
  return {
    s,
    env,
    service,
    async stop() {
      await driver.stop();
      await service.stop();
    },
  };
}

test('a second start of the program and the service is signed in, with the standards and balance of the first', async (t) => {
  const home = makeHome();
  const dir = mkdtempSync(join(tmpdir(), 'morvex-service-state-'));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  const state = join(dir, 'morvex-service-stub', 'state.json');

  // First run: sign in by the e-mailed link, tell the standards, buy credits.
  let r = await run(home, state);
  let balance;
  try {
    const { s } = r;
    await s.waitFor(SIGN_IN_FORM);
    const link = await requestLink(r.service.base, 'kept@example.ru');
    assert.equal(launchAgain(r.env, [link]).status, 0);
    await s.waitForText('Рассказать свободно');
    await s.clickTextContaining('Рассказать свободно');
    await s.clickText('⌨ Написать текстом');
    await s.typeInto('textarea', STANDARDS);
    await s.clickText('Готово, разобрать стандарты');
    await s.waitForText('Вот как я понял ваши стандарты');
    await s.clickText('Продолжить → в чат');
    await s.waitFor('location.pathname === "/chat"');

    await s.clickText('Биллинг');
    await s.waitForText('Текущий баланс');
    await s.waitFor(`${BALANCE} > 0`);
    const start = await s.run(`return ${BALANCE};`);
    await s.click('[data-testid=plan-pack_100] button');
    await s.waitFor('document.querySelector("[data-testid=mock-dialog]")');
    await s.clickText('Оплатить (симуляция)');
    await s.waitFor('!document.querySelector("[data-testid=mock-dialog]")');
    // The sidebar reads the balance again at the next change of screen.
    await s.clickText('Генерация моделей');
    balance = start + 100;
    await s.waitFor(`${BALANCE} === ${balance}`);
  } finally {
    await r.stop();
  }

  // Second run, nothing done but starting: the chat, signed in, with the same balance and standards.
  r = await run(home, state);
  try {
    const { s } = r;
    await s.waitFor('document.querySelector("aside nav") && document.querySelector("[data-testid=chat-input]")');
    await s.waitFor(`${BALANCE} === ${balance}`);
    // Long enough for the sidebar's onboarding check to have sent a new user on.
    await sleep(1500);
    assert.equal(await s.run('return location.pathname;'), '/chat');
    assert.match(await s.run('return document.querySelector("aside").innerText;'), /Kept/);
    await s.saveScreenshot('restart-chat');

    await s.clickText('Стандарты');
    await s.waitForText('Основные параметры (что понял AI)');
    assert.equal(await s.run('return document.querySelector("textarea").value;'), STANDARDS);
    assert.ok((await s.run('return document.body.innerText;')).includes('ЛДСП 18 мм'));
  } finally {
    await r.stop();
  }
});

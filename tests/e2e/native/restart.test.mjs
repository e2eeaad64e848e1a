// The program and the stand-in service stopped and started again, as two `scripts/run` in a row: the
// service keeps its records in its state file, the program its token in the keyring, so the second
// start is signed in with the standards and the balance of the first.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Driver, makeHome, MORVEX, ROOT, sleep } from './webdriver.mjs';
import { requestLink, startService } from './service.mjs';

const artifacts = join(ROOT, 'build', 'e2e-artifacts');
mkdirSync(artifacts, { recursive: true });

const STANDARDS = 'Работаю на ЛДСП 18 мм, задняя стенка ДВП 3 мм в паз. Кромка ABS 0.4.';

// The element, once the page shows it.
async function find(s, using, value) {
  const end = Date.now() + 15000;
  for (;;) {
    try {
      return Object.values(await s.call('POST', '/element', { using, value }))[0];
    } catch (err) {
      if (Date.now() > end) throw err;
      await sleep(100);
    }
  }
}

async function clickButton(s, text) {
  const xpath = `//*[self::button or self::a][contains(normalize-space(.), ${JSON.stringify(text)})]`;
  await s.call('POST', `/element/${await find(s, 'xpath', xpath)}/click`, {});
}

const waitText = (s, text) => s.waitFor(`document.body.textContent.includes(${JSON.stringify(text)})`);
// The sidebar's balance, as a number.
const BALANCE = 'Number(document.querySelector("[data-testid=credit-balance]")?.textContent.replace(/\\D/g, "") || NaN)';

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
      await s.close();
      driver.stop();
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
    await waitText(s, 'Войдите по email');
    const link = await requestLink(r.service.base, 'kept@example.ru');
    assert.equal(spawnSync(MORVEX, [link], { env: r.env, timeout: 10000 }).status, 0);
    await waitText(s, 'Рассказать свободно');
    await clickButton(s, 'Рассказать свободно');
    await clickButton(s, 'Написать текстом');
    await s.call('POST', `/element/${await find(s, 'css selector', 'textarea')}/value`, { text: STANDARDS });
    await clickButton(s, 'Готово, разобрать стандарты');
    await waitText(s, 'Вот как я понял ваши стандарты');
    await clickButton(s, 'Продолжить → в чат');
    await s.waitFor('location.pathname === "/chat"');

    await clickButton(s, 'Биллинг');
    await waitText(s, 'Текущий баланс');
    await s.waitFor(`${BALANCE} > 0`);
    const start = await s.run(`return ${BALANCE};`);
    await s.call('POST', `/element/${await find(s, 'css selector', '[data-testid=plan-pack_100] button')}/click`, {});
    await s.waitFor('document.querySelector("[data-testid=mock-dialog]")');
    await clickButton(s, 'Оплатить (симуляция)');
    await s.waitFor('!document.querySelector("[data-testid=mock-dialog]")');
    // The sidebar reads the balance again at the next change of screen.
    await clickButton(s, 'Генерация моделей');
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
    await s.page('await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));');
    await sleep(400);
    writeFileSync(join(artifacts, 'restart-chat.png'), Buffer.from(await s.call('GET', '/screenshot'), 'base64'));

    await clickButton(s, 'Стандарты');
    await waitText(s, 'Основные параметры (что понял AI)');
    assert.equal(await s.run('return document.querySelector("textarea").value;'), STANDARDS);
    assert.ok((await s.run('return document.body.innerText;')).includes('ЛДСП 18 мм'));
  } finally {
    await r.stop();
  }
});

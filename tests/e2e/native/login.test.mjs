// Sign-in through the real program: an e-mailed link opened while it runs and at its start,
// the token kept in the keyring across restarts, sign-out, and a start without the service.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Driver, makeHome, MORVEX, ROOT, sleep } from './webdriver.mjs';
import { outboxLink, requestLink, startRelay, startService } from './service.mjs';

const artifacts = join(ROOT, 'build', 'e2e-artifacts');
mkdirSync(artifacts, { recursive: true });

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
// Signed in: the frame with the sidebar (a new user is then sent on to the onboarding).
const SIGNED_IN = 'document.querySelector("aside nav")';
const FORM = 'document.body.innerText.includes("Войдите по email") && !!document.querySelector("input[type=email]")';

async function find(s, css) {
  const found = await s.call('POST', '/element', { using: 'css selector', value: css });
  return found[ELEMENT];
}

async function screenshot(s, name) {
  // The screenshot shows the last painted frame: let the current one reach the screen.
  await s.page('await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));');
  await sleep(400);
  writeFileSync(join(artifacts, name), Buffer.from(await s.call('GET', '/screenshot'), 'base64'));
}

// Records every error line the sign-in form ever shows, however briefly.
async function watchErrorLines(s) {
  await s.run(`
    window.__errorLines = [];
    const seen = () => {
      for (const p of document.querySelectorAll('p.text-red-400')) window.__errorLines.push(p.textContent);
    };
    seen();
    new MutationObserver(seen).observe(document.body, { childList: true, subtree: true, characterData: true });
  `);
}

const keyringToken = (s) => s.invoke('plugin:secret-store|get', { key: 'zelk_token' });

async function assertTokenNotInLocalStorage(s, token) {
  const values = await s.run('return Object.keys(localStorage).map((k) => k + "=" + localStorage.getItem(k));');
  for (const v of values) assert.ok(!v.includes(token), `local storage holds the token: ${v}`);
}

test('a link opened while the program runs signs in once, with no error at any moment; the keyring keeps the sign-in; sign-out', async () => {
  const home = makeHome();
  const service = await startService();
  const env = { ...home.env, MORVEX_SERVICE_URL: service.base };
  const d = await Driver.start(env);
  try {
    let s = await d.open();
    await s.waitFor(FORM);
    const field = await find(s, 'input[type=email]');
    await s.call('POST', `/element/${field}/value`, { text: 'Designer@Example.RU' });
    await screenshot(s, 'login-form.png');
    await s.call('POST', `/element/${await find(s, 'button[type=submit]')}/click`, {});
    await s.waitFor('document.body.innerText.includes("Проверьте почту")');
    assert.match(await s.run('return document.body.innerText;'), /Ссылка отправлена на\s+Designer@Example\.RU/);
    await screenshot(s, 'login-sent.png');

    // The address reached the service lower-cased, and its link is in the outbox.
    const link = await outboxLink(service.base, 'designer@example.ru');
    assert.match(link, /^zelk:\/\/auth\?token=/);

    // The desktop opens the link by starting the program again; the running one takes it.
    await watchErrorLines(s);
    assert.equal(spawnSync(MORVEX, [link], { env, timeout: 10000 }).status, 0);
    await s.waitFor(SIGNED_IN);
    // Both deliveries have been answered by now; neither showed an error.
    await sleep(1500);
    assert.deepEqual(await s.run('return window.__errorLines;'), []);
    assert.match(await s.run('return location.pathname;'), /^\/(chat|onboarding)$/);
    assert.match(await s.run('return document.querySelector("aside").innerText;'), /Designer/);

    const token = await keyringToken(s);
    assert.match(token, /^ses_/);
    await assertTokenNotInLocalStorage(s, token);

    // A restart resumes the sign-in from the keyring.
    await s.close();
    s = await d.open();
    await s.waitFor(SIGNED_IN);
    await assertTokenNotInLocalStorage(s, token);

    // Sign-out removes the token and shows the form; the next start shows the form too.
    const signOut = await s.run(
      'return Array.from(document.querySelectorAll("aside button")).findIndex((b) => b.textContent.includes("Выйти"));',
    );
    assert.ok(signOut >= 0);
    await s.run(`document.querySelectorAll("aside button")[${signOut}].click();`);
    await s.waitFor(FORM);
    assert.equal(await keyringToken(s), null);
    await s.close();
    s = await d.open();
    await s.waitFor(FORM);
    await sleep(1000);
    assert.ok(await s.run(`return !!(${FORM});`));
    await s.close();
  } finally {
    d.stop();
    service.stop();
  }
});

test('a link that starts the program signs in', async () => {
  const home = makeHome();
  const service = await startService();
  const env = { ...home.env, MORVEX_SERVICE_URL: service.base };
  const d = await Driver.start(env);
  try {
    const link = await requestLink(service.base, 'cold@example.ru');
    const s = await d.open([link]);
    await s.waitFor(SIGNED_IN);
    assert.match(await keyringToken(s), /^ses_/);
    await s.close();
  } finally {
    d.stop();
    service.stop();
  }
});

test('a start without the service keeps the token; the next start with the service back signs in', async () => {
  const home = makeHome();
  const service = await startService();
  const relay = await startRelay(service.base);
  const env = { ...home.env, MORVEX_SERVICE_URL: relay.url() };
  const d = await Driver.start(env);
  try {
    let s = await d.open([await requestLink(service.base, 'offline@example.ru')]);
    await s.waitFor(SIGNED_IN);
    const token = await keyringToken(s);
    assert.match(token, /^ses_/);
    await s.close();

    await relay.down();
    s = await d.open();
    await s.waitFor(FORM);
    await watchErrorLines(s);
    // Give the resumption time to fail against the refused connection.
    await sleep(2000);
    assert.ok(await s.run(`return !!(${FORM});`), 'the form stays');
    assert.deepEqual(await s.run('return window.__errorLines;'), []);
    assert.equal(await keyringToken(s), token);
    await s.close();

    await relay.up();
    s = await d.open();
    await s.waitFor(SIGNED_IN);
    await s.close();
  } finally {
    d.stop();
    await relay.down().catch(() => undefined);
    service.stop();
  }
});

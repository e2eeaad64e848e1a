// Sign-in through the real program: an e-mailed link opened while it runs and at its start,
// the token kept in the keyring across restarts, sign-out, and a start without the service.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { launchAgain, sleep } from './webdriver.mjs';
import { outboxLink, requestLink, withService } from './service.mjs';
import { SIGN_IN_FORM as FORM, SIGNED_IN } from './screens.mjs';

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
  await withService(async (d, { service, env }) => {
    let s = await d.open();
    await s.waitFor(FORM);
    await s.typeInto('input[type=email]', 'Designer@Example.RU');
    await s.saveScreenshot('login-form');
    await s.click('button[type=submit]');
    await s.waitFor('document.body.innerText.includes("Проверьте почту")');
    assert.match(await s.pageText(), /Ссылка отправлена на\s+Designer@Example\.RU/);
    await s.saveScreenshot('login-sent');

    // The address reached the service lower-cased, and its link is in the outbox.
    const link = await outboxLink(service.base, 'designer@example.ru');
    assert.match(link, /^zelk:\/\/auth\?token=/);

    // The desktop opens the link by starting the program again; the running one takes it.
    await watchErrorLines(s);
    assert.equal(launchAgain(env, [link]).status, 0);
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
    await s.clickText('Выйти', 'aside');
    await s.waitFor(FORM);
    assert.equal(await keyringToken(s), null);
    await s.close();
    s = await d.open();
    await s.waitFor(FORM);
    await sleep(1000);
    assert.ok(await s.run(`return !!(${FORM});`));
  });
});

test('a link that starts the program signs in', async () => {
  await withService(async (d, { service }) => {
    const s = await d.open([await requestLink(service.base, 'cold@example.ru')]);
    await s.waitFor(SIGNED_IN);
    assert.match(await keyringToken(s), /^ses_/);
  });
});

test('a start without the service keeps the token; the next start with the service back signs in', async () => {
  await withService(
    async (d, { service, relay }) => {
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
    },
    { relay: true },
  );
});

import test from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { startStub, call, signIn } from './support.js';

const SERVER = fileURLToPath(new URL('./server.js', import.meta.url));

test('sign-in by e-mailed link', async (t) => {
  const { url, close } = await startStub();
  t.after(close);

  await t.test('the link goes to the outbox for the trimmed, lower-cased address', async () => {
    const res = await call(url, 'POST', '/auth/request', { body: { email: '  Designer@Example.COM ' } });
    assert.equal(res.status, 200);
    const outbox = (await call(url, 'GET', '/__test/outbox')).json.items;
    assert.equal(outbox.length, 1);
    assert.equal(outbox[0].to, 'designer@example.com');
    assert.match(outbox[0].link, /^zelk:\/\/auth\?token=[A-Za-z0-9_-]{20,}$/);
    assert.ok(outbox[0].text.includes(outbox[0].link));
  });

  await t.test('verifying the link gives a session token that /me accepts', async () => {
    const { token, user } = await signIn(url, 'designer@example.com');
    assert.equal(typeof token, 'string');
    assert.equal(user.name, 'Designer');
    assert.ok(user.id !== undefined);
    const me = await call(url, 'GET', '/me', { token });
    assert.equal(me.status, 200);
    assert.deepEqual(me.json.user, user);
  });

  await t.test('a second sign-in of the same address is the same user with a new session', async () => {
    const a = await signIn(url, 'second@example.com');
    const b = await signIn(url, 'SECOND@example.com');
    assert.equal(a.user.id, b.user.id);
    assert.notEqual(a.token, b.token);
  });

  await t.test('a link signs in once; the same device may verify it again within 60 s', async () => {
    let clock = Date.now();
    const { url: base, close: closeOwn } = await startStub({ now: () => clock });
    try {
      const linkFor = async (email) => {
        await call(base, 'POST', '/auth/request', { body: { email } });
        const items = (await call(base, 'GET', `/__test/outbox?email=${email}`)).json.items;
        return new URL(items.at(-1).link).searchParams.get('token');
      };
      const verify = (linkToken, deviceId) =>
        call(base, 'POST', '/auth/verify', { body: { token: linkToken, deviceId } });
      // [first device, later device, ms between, expected status of the later one]
      const cases = [
        ['d1', 'd1', 0, 200],
        ['d1', 'd1', 60_000, 200],
        ['d1', 'd1', 60_001, 401],
        ['d1', 'd2', 0, 401],
        ['', '', 0, 401],
        ['d1', undefined, 0, 401],
      ];
      for (const [i, [first, later, gap, status]] of cases.entries()) {
        const email = `twice${i}@example.com`;
        const linkToken = await linkFor(email);
        const a = await verify(linkToken, first);
        assert.equal(a.status, 200);
        clock += gap;
        const b = await verify(linkToken, later);
        assert.equal(b.status, status, `case ${i}`);
        if (status === 200) {
          assert.deepEqual(b.json.user, a.json.user);
          assert.notEqual(b.json.sessionToken, a.json.sessionToken);
          assert.equal((await call(base, 'GET', '/me', { token: b.json.sessionToken })).status, 200);
        } else {
          assert.equal(b.json.error, 'Ссылка недействительна или истекла');
        }
      }
      // An expired link is refused even on its first use.
      const late = await linkFor('late@example.com');
      clock += 15 * 60 * 1000 + 1;
      assert.equal((await verify(late, 'd1')).status, 401);
    } finally {
      await closeOwn();
    }
  });

  await t.test('refusals answer JSON with an error text', async () => {
    const cases = [
      ['POST', '/auth/request', { body: { email: 'no-at-sign' } }, 400],
      ['POST', '/auth/request', { body: 'not json' }, 400],
      ['POST', '/auth/verify', { body: { token: 'made-up', deviceId: 'd' } }, 401],
      ['GET', '/me', {}, 401],
      ['GET', '/me', { token: 'ses_forged' }, 401],
      ['GET', '/me', { headers: { authorization: 'Basic abc' } }, 401],
      ['POST', '/generate', { body: { text: 'шкаф' } }, 401],
      ['GET', '/credits', {}, 401],
      ['GET', '/nowhere', {}, 404],
      ['DELETE', '/me', {}, 405],
    ];
    for (const [method, path, opts, status] of cases) {
      const res = await call(url, method, path, opts);
      assert.equal(res.status, status, `${method} ${path}`);
      assert.match(res.headers['content-type'], /^application\/json/);
      assert.equal(typeof res.json.error, 'string', `${method} ${path}`);
      assert.ok(res.json.error.length > 0);
    }
  });

  await t.test('logout ends the session', async () => {
    const { token } = await signIn(url, 'leaving@example.com');
    assert.equal((await call(url, 'POST', '/auth/logout', { token })).status, 200);
    assert.equal((await call(url, 'GET', '/me', { token })).status, 401);
  });

  await t.test('reset forgets users, sessions and mail', async () => {
    const { token } = await signIn(url, 'reset@example.com');
    assert.equal((await call(url, 'POST', '/__test/reset')).status, 200);
    assert.equal((await call(url, 'GET', '/me', { token })).status, 401);
    assert.deepEqual((await call(url, 'GET', '/__test/outbox')).json.items, []);
  });
});

test('command line', async (t) => {
  await t.test('--port 0 prints the address first, then each sign-in link', async () => {
    const child = spawn(process.execPath, [SERVER, '--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
    t.after(() => child.kill('SIGTERM'));
    const lines = createInterface({ input: child.stdout })[Symbol.asyncIterator]();
    const nextLine = async () => (await lines.next()).value;
    const first = await nextLine();
    const m = /^listening on (http:\/\/127\.0\.0\.1:(\d+))$/.exec(first);
    assert.ok(m, first);
    assert.notEqual(Number(m[2]), 0);
    await call(m[1], 'POST', '/auth/request', { body: { email: 'cli@example.com' } });
    const linkLine = await nextLine();
    assert.match(linkLine, /cli@example\.com: zelk:\/\/auth\?token=\S+$/);
    child.kill('SIGTERM');
    const [code] = await once(child, 'exit');
    assert.equal(code, 0);
  });

  await t.test('refuses to listen outside loopback and rejects unknown options', async () => {
    for (const args of [['--host', '0.0.0.0'], ['--host', '192.168.1.10'], ['--port', 'abc'], ['--verbose']]) {
      const child = spawn(process.execPath, [SERVER, ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
      let out = '';
      child.stdout.on('data', (c) => { out += c; });
      const [code] = await once(child, 'exit');
      assert.equal(code, 2, args.join(' '));
      assert.equal(out, '', args.join(' '));
    }
  });
});

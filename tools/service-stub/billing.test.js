import test from 'node:test';
import assert from 'node:assert/strict';
import { startStub, call, signIn } from './support.js';
import { STARTING_BALANCE } from './server.js';

test('credits, plans and simulated checkout', async (t) => {
  const { url, close } = await startStub();
  t.after(close);
  const alice = await signIn(url, 'alice@example.com');
  const bob = await signIn(url, 'bob@example.com');

  await t.test('a new user starts on the free plan with a generous balance', async () => {
    const res = await call(url, 'GET', '/credits', { token: alice.token });
    assert.deepEqual(res.json, { balance: STARTING_BALANCE, active_plan_id: 'free', active_plan_expires_at: null });
    const items = (await call(url, 'GET', '/credits/transactions', { token: alice.token })).json.items;
    assert.equal(items.length, 1);
    assert.deepEqual([items[0].kind, items[0].amount, items[0].balance_after], ['grant', STARTING_BALANCE, STARTING_BALANCE]);
    assert.ok(!Number.isNaN(Date.parse(items[0].created_at)));
  });

  await t.test('plans need no token and carry both prices', async () => {
    const res = await call(url, 'GET', '/plans');
    assert.equal(res.status, 200);
    const ids = res.json.items.map((p) => p.id);
    assert.ok(ids.includes('free'));
    assert.ok(res.json.items.some((p) => p.kind === 'subscription' && p.id !== 'free'));
    assert.ok(res.json.items.some((p) => p.kind === 'one_time'));
    for (const p of res.json.items) {
      assert.ok(Number.isInteger(p.price_rub_kopecks) && Number.isInteger(p.price_usd_cents) && p.credits_granted > 0, p.id);
    }
  });

  await t.test('a checkout intent is simulated, priced in the provider\'s currency', async () => {
    const cases = [['yukassa', 'RUB', 119000], ['stripe', 'USD', 1490]];
    for (const [provider, currency, amount] of cases) {
      const res = await call(url, 'POST', '/billing/checkout', { token: alice.token, body: { plan_id: 'pack_500', provider } });
      assert.equal(res.status, 200);
      assert.equal(res.json.mock, true);
      assert.equal(res.json.currency, currency);
      assert.equal(res.json.amount_cents, amount);
      assert.equal(res.json.credits_to_grant, 500);
      assert.match(res.json.intent_id, /^pi_mock_/);
    }
  });

  await t.test('an intent completes once, only for its own user, and adds its credits', async () => {
    const intent = (await call(url, 'POST', '/billing/checkout', { token: alice.token, body: { plan_id: 'pack_100', provider: 'yukassa' } })).json;
    const complete = (who, status = 'succeeded') =>
      call(url, 'POST', `/billing/mock/complete?intent=${encodeURIComponent(intent.intent_id)}&status=${status}`, { token: who.token });
    const before = (await call(url, 'GET', '/credits', { token: alice.token })).json.balance;
    const bobBefore = (await call(url, 'GET', '/credits', { token: bob.token })).json.balance;

    const stolen = await complete(bob);
    assert.equal(stolen.status, 404);
    assert.equal((await call(url, 'GET', `/billing/intents/${intent.intent_id}`, { token: bob.token })).status, 404);

    const done = await complete(alice);
    assert.equal(done.status, 200);
    assert.equal((await call(url, 'GET', '/credits', { token: alice.token })).json.balance, before + 100);
    const again = await complete(alice);
    assert.equal(again.status, 409);
    assert.equal(typeof again.json.error, 'string');
    assert.equal((await complete(alice, 'failed')).status, 409);
    assert.equal((await call(url, 'GET', '/credits', { token: alice.token })).json.balance, before + 100);
    assert.equal((await call(url, 'GET', '/credits', { token: bob.token })).json.balance, bobBefore);

    const [purchase] = (await call(url, 'GET', '/credits/transactions', { token: alice.token })).json.items;
    assert.deepEqual([purchase.kind, purchase.amount, purchase.balance_after], ['purchase', 100, before + 100]);
    assert.equal((await call(url, 'GET', `/billing/intents/${intent.intent_id}`, { token: alice.token })).json.status, 'succeeded');
  });

  await t.test('a refused payment adds nothing; a paid subscription becomes the active plan', async () => {
    const start = (await call(url, 'GET', '/credits', { token: bob.token })).json.balance;
    const refused = (await call(url, 'POST', '/billing/checkout', { token: bob.token, body: { plan_id: 'pro_month', provider: 'stripe' } })).json;
    assert.equal((await call(url, 'POST', `/billing/mock/complete?intent=${refused.intent_id}&status=failed`, { token: bob.token })).status, 200);
    assert.equal((await call(url, 'GET', '/credits', { token: bob.token })).json.balance, start);

    const paid = (await call(url, 'POST', '/billing/checkout', { token: bob.token, body: { plan_id: 'pro_month', provider: 'stripe' } })).json;
    assert.equal((await call(url, 'POST', `/billing/mock/complete?intent=${paid.intent_id}&status=succeeded`, { token: bob.token })).status, 200);
    const credits = (await call(url, 'GET', '/credits', { token: bob.token })).json;
    assert.equal(credits.balance, start + paid.credits_to_grant);
    assert.equal(credits.active_plan_id, 'pro_month');
    assert.ok(Date.parse(credits.active_plan_expires_at) > Date.now());
  });

  await t.test('refusals', async () => {
    const cases = [
      ['POST', '/billing/checkout', { body: { plan_id: 'pack_100', provider: 'yukassa' } }, 401],
      ['POST', '/billing/checkout', { token: alice.token, body: { plan_id: 'gold', provider: 'yukassa' } }, 404],
      ['POST', '/billing/checkout', { token: alice.token, body: { plan_id: 'free', provider: 'yukassa' } }, 400],
      ['POST', '/billing/checkout', { token: alice.token, body: { plan_id: 'pack_100', provider: 'paypal' } }, 400],
      ['POST', '/billing/mock/complete?intent=pi_mock_nope&status=succeeded', { token: alice.token }, 404],
      ['POST', '/billing/mock/complete?intent=x&status=maybe', { token: alice.token }, 400],
      ['GET', '/credits/transactions', {}, 401],
    ];
    for (const [method, path, opts, status] of cases) {
      const res = await call(url, method, path, opts);
      assert.equal(res.status, status, `${method} ${path} ${JSON.stringify(opts.body)}`);
      assert.equal(typeof res.json.error, 'string');
    }
  });
});

test('CORS', async (t) => {
  const { url, close } = await startStub();
  t.after(close);

  await t.test('preflight is answered for the application and loopback test origins', async () => {
    for (const origin of ['morvex://localhost', 'http://127.0.0.1:5173', 'http://localhost:4173', 'http://localhost']) {
      const res = await call(url, 'OPTIONS', '/generate', {
        headers: { origin, 'access-control-request-method': 'POST', 'access-control-request-headers': 'authorization,content-type' },
      });
      assert.equal(res.status, 204, origin);
      assert.equal(res.headers['access-control-allow-origin'], origin);
      assert.match(res.headers['access-control-allow-methods'], /POST/);
      assert.match(res.headers['access-control-allow-methods'], /PUT/);
      const allowed = res.headers['access-control-allow-headers'].toLowerCase();
      assert.ok(allowed.includes('authorization') && allowed.includes('content-type'), origin);
    }
  });

  await t.test('other origins get no grant', async () => {
    for (const origin of ['https://example.com', 'http://127.0.0.1.evil.test', 'http://localhost.evil.test:80', 'null', 'https://localhost:5173']) {
      const pre = await call(url, 'OPTIONS', '/me', { headers: { origin, 'access-control-request-method': 'GET' } });
      assert.equal(pre.status, 403, origin);
      assert.equal(pre.headers['access-control-allow-origin'], undefined, origin);
      const res = await call(url, 'GET', '/plans', { headers: { origin } });
      assert.equal(res.headers['access-control-allow-origin'], undefined, origin);
    }
  });

  await t.test('answers, refusals included, carry the grant so the page can read them', async () => {
    const origin = 'morvex://localhost';
    for (const path of ['/plans', '/me']) {
      const res = await call(url, 'GET', path, { headers: { origin } });
      assert.equal(res.headers['access-control-allow-origin'], origin, path);
      assert.match(res.headers.vary, /Origin/);
    }
  });

  await t.test('a preflight does not use up an armed failure', async () => {
    await call(url, 'POST', '/__test/fail', { body: { path: '/plans', mode: 'json-error', status: 503 } });
    await call(url, 'OPTIONS', '/plans', { headers: { origin: 'morvex://localhost', 'access-control-request-method': 'GET' } });
    assert.equal((await call(url, 'GET', '/plans')).status, 503);
  });
});

test('failure switches', async (t) => {
  const { url, close } = await startStub();
  t.after(close);
  const { token } = await signIn(url, 'fail@example.com');
  const arm = (body) => call(url, 'POST', '/__test/fail', { body });

  await t.test('each shape answers once, then the path works again', async () => {
    const cases = [
      [{ mode: 'json-error', status: 402, message: 'Недостаточно кредитов' }, (r) => assert.deepEqual(r.json, { error: 'Недостаточно кредитов' })],
      [{ mode: 'json-no-error', status: 502 }, (r) => { assert.notEqual(r.json, undefined); assert.equal('error' in r.json, false); }],
      [{ mode: 'json-null-error', status: 500 }, (r) => assert.equal(r.json.error, null)],
      [{ mode: 'non-json', status: 503, message: '<html>down</html>' }, (r) => { assert.equal(r.json, undefined); assert.equal(r.text, '<html>down</html>'); assert.equal(r.statusText, 'Service Unavailable'); }],
      [{ mode: 'non-json', status: 500, statusText: '' }, (r) => { assert.equal(r.json, undefined); assert.equal(r.statusText, ''); }],
      [{ mode: 'non-json', status: 200 }, (r) => assert.equal(r.json, undefined)],
    ];
    for (const [armed, check] of cases) {
      assert.equal((await arm({ path: '/me', ...armed })).status, 200);
      const failed = await call(url, 'GET', '/me', { token });
      assert.equal(failed.status, armed.status, JSON.stringify(armed));
      check(failed);
      const next = await call(url, 'GET', '/me', { token });
      assert.equal(next.status, 200, `after ${JSON.stringify(armed)}`);
    }
  });

  await t.test('an armed reply answers with any JSON value as it is given', async () => {
    for (const reply of [{ user: { id: 1, name: { first: 'Анна' } } }, [1, 2], 'бриф', null]) {
      await arm({ path: '/me', mode: 'reply', reply });
      const answered = await call(url, 'GET', '/me', { token });
      assert.equal(answered.status, 200);
      assert.deepEqual(answered.json, reply);
    }
    await arm({ path: '/plans', mode: 'reply', reply: { items: 'все' }, status: 201 });
    assert.equal((await call(url, 'GET', '/plans')).status, 201);
    assert.equal((await arm({ path: '/me', mode: 'reply' })).status, 400);
  });

  await t.test('an armed hang holds the request until the client gives it up', async () => {
    await arm({ path: '/credits', mode: 'hang', count: 2 });
    const hanging = async () => (await call(url, 'GET', '/__test/hanging')).json;
    const gaveUp = new AbortController();
    const held = fetch(`${url}/credits`, { headers: { authorization: `Bearer ${token}` }, signal: gaveUp.signal });
    const outcome = Promise.race([held.then(() => 'answered', () => 'given up'), new Promise((r) => setTimeout(() => r('held'), 300))]);
    assert.equal(await outcome, 'held');
    assert.deepEqual(await hanging(), { open: 1, total: 1 });
    gaveUp.abort();
    await held.catch(() => undefined);
    for (let i = 0; i < 50 && (await hanging()).open > 0; i += 1) await new Promise((r) => setTimeout(r, 20));
    assert.deepEqual(await hanging(), { open: 0, total: 1 });
  });

  await t.test('count, method and the query string', async () => {
    await arm({ path: '/billing/mock/complete', mode: 'json-error', status: 500, count: 2 });
    await arm({ path: '/standards', mode: 'json-error', status: 500, method: 'put' });
    for (let i = 0; i < 2; i += 1) {
      assert.equal((await call(url, 'POST', '/billing/mock/complete?intent=a&status=succeeded', { token })).status, 500);
    }
    assert.equal((await call(url, 'POST', '/billing/mock/complete?intent=a&status=succeeded', { token })).status, 404);
    assert.equal((await call(url, 'GET', '/standards', { token })).status, 200);
    assert.equal((await call(url, 'PUT', '/standards', { token, body: { text: 'ЛДСП 16', source: 'text' } })).status, 500);
  });

  await t.test('disarming and bad switches', async () => {
    await arm({ path: '/me', mode: 'non-json', status: 500 });
    assert.equal((await call(url, 'DELETE', '/__test/fail')).status, 200);
    assert.equal((await call(url, 'GET', '/me', { token })).status, 200);
    for (const body of [
      { path: '/me', mode: 'explode', status: 500 },
      { path: '/me', mode: 'json-error', status: 99 },
      { path: '/me', mode: 'json-error', status: 204 },
      { path: 'me', mode: 'json-error', status: 500 },
      { path: '/__test/reset', mode: 'json-error', status: 500 },
      { path: '/me', mode: 'json-error', status: 500, count: 0 },
      { path: '/me', mode: 'non-json', status: 500, statusText: 'Плохо' },
    ]) {
      assert.equal((await arm(body)).status, 400, JSON.stringify(body));
    }
  });
});

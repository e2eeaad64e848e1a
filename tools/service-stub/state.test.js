import test from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startStub, call, signIn } from './support.js';
import { STARTING_BALANCE, TEXT_GENERATION_COST } from './server.js';

const SERVER = fileURLToPath(new URL('./server.js', import.meta.url));

function tempDir(t) {
  const dir = mkdtempSync(join(tmpdir(), 'stub-state-'));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  return dir;
}

// The stand-in as a process, as scripts/run starts it; stderr is collected.
async function startProcess(t, args, env = process.env) {
  const child = spawn(process.execPath, [SERVER, '--port', '0', ...args], { stdio: ['ignore', 'pipe', 'pipe'], env });
  t.after(() => child.kill('SIGKILL'));
  let stderr = '';
  child.stderr.on('data', (c) => { stderr += c; });
  const url = await new Promise((ok, fail) => {
    let seen = '';
    child.stdout.on('data', function first(c) {
      seen += c;
      const m = /^listening on (\S+)\n/.exec(seen);
      if (!m) return;
      child.stdout.off('data', first);
      child.stdout.resume();
      ok(m[1]);
    });
    child.on('exit', (code) => fail(new Error(`exited with ${code}: ${stderr}`)));
  });
  return {
    url,
    stderr: () => stderr,
    // stderr and stdout are separate pipes: a line said before the first on stdout may come later.
    async stderrLines(count) {
      for (let i = 0; i < 100 && stderr.split('\n').length <= count; i += 1) await new Promise((r) => setTimeout(r, 20));
      return stderr.trim().split('\n');
    },
    async stop() {
      child.kill('SIGTERM');
      const [code] = await once(child, 'exit');
      return code;
    },
  };
}

// Everything a designer has at the service: a session, standards, a spent and a bought balance.
async function fillAccount(url) {
  const alice = await signIn(url, 'alice@example.com');
  const standards = 'Работаю на ЛДСП 18 мм, задняя стенка ДВП в паз. Кромка ABS 0.4.';
  assert.equal((await call(url, 'POST', '/standards/onboard', { token: alice.token, body: { text: standards, source: 'text' } })).status, 200);
  assert.equal((await call(url, 'POST', '/generate', { token: alice.token, body: { text: 'Шкаф 1800x600x2400' } })).status, 200);
  const intent = (await call(url, 'POST', '/billing/checkout', { token: alice.token, body: { plan_id: 'pro_month', provider: 'yukassa' } })).json;
  assert.equal((await call(url, 'POST', `/billing/mock/complete?intent=${intent.intent_id}&status=succeeded`, { token: alice.token })).status, 200);
  const pending = (await call(url, 'POST', '/billing/checkout', { token: alice.token, body: { plan_id: 'pack_100', provider: 'stripe' } })).json;
  const gone = await signIn(url, 'gone@example.com');
  assert.equal((await call(url, 'POST', '/auth/logout', { token: gone.token })).status, 200);
  return { alice, gone, standards, intent, pending };
}

// What the service answers the account, everything that must come back the same after a restart.
async function accountView(url, token) {
  const get = async (path) => {
    const res = await call(url, 'GET', path, { token });
    assert.equal(res.status, 200, path);
    return res.json;
  };
  return {
    me: await get('/me'),
    credits: await get('/credits'),
    transactions: await get('/credits/transactions'),
    standards: await get('/standards'),
    generations: await get('/generations'),
  };
}

test('a restart with the same state file keeps users, sessions, credits, standards and payments', async (t) => {
  const file = join(tempDir(t), 'nested', 'state.json');
  const first = await startStub({ statePath: file });
  const { alice, gone, standards, intent, pending } = await fillAccount(first.url);
  const before = await accountView(first.url, alice.token);
  assert.equal(before.credits.balance, STARTING_BALANCE - TEXT_GENERATION_COST + 1000);
  assert.equal(before.credits.active_plan_id, 'pro_month');
  await first.close();

  const second = await startStub({ statePath: file });
  t.after(second.close);
  const url = second.url;
  assert.deepEqual(await accountView(url, alice.token), before);
  assert.equal(before.standards.raw_text, standards);
  assert.equal(before.standards.onboarded, true);
  const paid = await call(url, 'GET', `/billing/intents/${intent.intent_id}`, { token: alice.token });
  assert.equal(paid.json.status, 'succeeded');
  // A payment left open completes after the restart, once.
  const complete = () => call(url, 'POST', `/billing/mock/complete?intent=${pending.intent_id}&status=succeeded`, { token: alice.token });
  assert.equal((await complete()).status, 200);
  assert.equal((await complete()).status, 409);
  assert.equal((await call(url, 'GET', '/credits', { token: alice.token })).json.balance, before.credits.balance + 100);
  // A signed-out session stays ended; new users and generations do not reuse numbers.
  assert.equal((await call(url, 'GET', '/me', { token: gone.token })).status, 401);
  const carol = await signIn(url, 'carol@example.com');
  assert.equal(carol.user.id, gone.user.id + 1);
  const next = await call(url, 'POST', '/generate', { token: carol.token, body: { text: 'Стеллаж' } });
  assert.ok(next.json.generationId > before.generations.items[0].id);
  const transactions = (await call(url, 'GET', '/credits/transactions', { token: alice.token })).json.items;
  assert.equal(new Set(transactions.map((x) => x.id)).size, transactions.length);
  assert.ok((await call(url, 'GET', '/credits/transactions', { token: carol.token })).json.items[0].id > transactions[0].id);
});

test('the command line keeps its state with --state: private file, no token in it, nothing kept without the option', async (t) => {
  const dir = tempDir(t);
  const stateHome = join(dir, 'state-home');
  mkdirSync(stateHome);
  const file = join(dir, 'stub', 'state.json');
  const env = { ...process.env, XDG_STATE_HOME: stateHome, HOME: dir };

  let proc = await startProcess(t, ['--state', file], env);
  const { alice } = await fillAccount(proc.url);
  const before = await accountView(proc.url, alice.token);
  assert.equal(await proc.stop(), 0);
  assert.equal(proc.stderr(), '');
  assert.equal(statSync(file).mode & 0o777, 0o600);
  assert.equal(statSync(join(dir, 'stub')).mode & 0o777, 0o700);
  assert.ok(!readFileSync(file, 'utf8').includes(alice.token.slice(4)), 'the session token is in the file');
  assert.deepEqual(readdirSync(join(dir, 'stub')), ['state.json']);

  proc = await startProcess(t, [`--state=${file}`], env);
  assert.deepEqual(await accountView(proc.url, alice.token), before);
  assert.equal(await proc.stop(), 0);

  // Without --state the stand-in keeps nothing anywhere: the flows rely on that.
  proc = await startProcess(t, [], env);
  await fillAccount(proc.url);
  assert.equal(await proc.stop(), 0);
  proc = await startProcess(t, [], env);
  assert.equal((await call(proc.url, 'GET', '/me', { token: alice.token })).status, 401);
  assert.equal(await proc.stop(), 0);
  assert.deepEqual(readdirSync(stateHome), []);
  assert.deepEqual(readdirSync(dir).sort(), ['stub', 'state-home'].sort());
});

test('an unreadable state file starts the stand-in empty, says so once and is kept aside', async (t) => {
  const good = join(tempDir(t), 'good.json');
  const seed = await startStub({ statePath: good });
  await signIn(seed.url, 'seed@example.com');
  await seed.close();
  const whole = readFileSync(good, 'utf8');
  const record = JSON.parse(whole);
  // [what, file content]
  const cases = [
    ['cut short', whole.slice(0, Math.floor(whole.length / 2))],
    ['empty', ''],
    ['not JSON', 'garbage\n'],
    ['JSON null', 'null'],
    ['another version', JSON.stringify({ ...record, version: 99 })],
    ['users not a list', JSON.stringify({ ...record, users: {} })],
    ['a session of no user', JSON.stringify({ ...record, sessions: { abc: 'nobody@example.com' } })],
    ['a user without a balance', JSON.stringify({ ...record, users: [{ ...record.users[0], balance: '1000' }] })],
  ];
  for (const [what, content] of cases) {
    const dir = tempDir(t);
    const file = join(dir, 'state.json');
    writeFileSync(file, content);
    const proc = await startProcess(t, ['--state', file]);
    const lines = await proc.stderrLines(1);
    assert.equal(lines.length, 1, `${what}: ${proc.stderr()}`);
    assert.match(lines[0], /cannot be read .*starting empty, the file is kept as .*state\.json\.corrupt$/, what);
    assert.equal(readFileSync(`${file}.corrupt`, 'utf8'), content, what);
    // Empty and working: the known user is unknown, a new one gets the first number and is kept.
    const fresh = await signIn(proc.url, 'seed@example.com');
    assert.equal(fresh.user.id, 1, what);
    assert.equal(await proc.stop(), 0, what);
    assert.equal(proc.stderr().trim().split('\n').length, 1, what);
    const again = await startStub({ statePath: file, warn: (line) => assert.fail(`${what}: ${line}`) });
    assert.equal((await call(again.url, 'GET', '/me', { token: fresh.token })).status, 200, what);
    await again.close();
  }
});

test('a state file that cannot be written is said once; the service goes on from memory', async (t) => {
  const dir = tempDir(t);
  const warnings = [];
  const { url, close } = await startStub({ statePath: join(dir, 'gone', 'state.json'), saveDelayMs: 0, warn: (l) => warnings.push(l) });
  t.after(close);
  // Its folder cannot be made any more: a file stands in the way.
  writeFileSync(join(dir, 'gone'), '');
  for (const email of ['one@example.com', 'two@example.com', 'three@example.com']) {
    const { token } = await signIn(url, email);
    await new Promise((r) => setTimeout(r, 20));
    assert.equal((await call(url, 'GET', '/me', { token })).status, 200);
  }
  assert.equal(warnings.length, 1, warnings.join('\n'));
  assert.match(warnings[0], /cannot write the state file .*gone\/state\.json/);
});

test('two stand-ins writing one state file at once leave it whole at every moment', async (t) => {
  const dir = tempDir(t);
  const file = join(dir, 'state.json');
  const procs = [await startProcess(t, ['--state', file]), await startProcess(t, ['--state', file])];
  let reading = true;
  let reads = 0;
  const reader = (async () => {
    while (reading) {
      let text = null;
      try {
        text = readFileSync(file, 'utf8');
      } catch (err) {
        assert.equal(err.code, 'ENOENT');
      }
      if (text !== null) {
        let record = null;
        try {
          record = JSON.parse(text);
        } catch {
          assert.fail(`a read found part of a file (${text.length} bytes)`);
        }
        assert.equal(record.version, 1);
        reads += 1;
      }
      await new Promise((r) => setImmediate(r));
    }
  })();
  reader.catch(() => {}); // awaited below, once the writers are done
  try {
    // Both keep changing their records: each change is a new whole file.
    await Promise.all(procs.map(async ({ url }, p) => {
      for (let round = 0; round < 15; round += 1) {
        await Promise.all([0, 1, 2].map((i) => signIn(url, `u${p}-${round}-${i}@example.com`)));
        await new Promise((r) => setTimeout(r, 30));
      }
    }));
    for (const proc of procs) {
      assert.equal(await proc.stop(), 0);
      assert.equal(proc.stderr(), '');
    }
  } finally {
    reading = false;
  }
  await reader;
  assert.ok(reads > 10, `only ${reads} reads`);
  // The last writer's records, whole; no temporary file is left behind.
  const last = JSON.parse(readFileSync(file, 'utf8'));
  assert.equal(last.users.length, 45);
  assert.deepEqual(readdirSync(dir), ['state.json']);
});

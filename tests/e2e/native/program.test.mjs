// Flows through the real program: its window, its pages from the embedded assets, the
// command channel, dialogs with the file system, the token store and links of its scheme.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync, spawn } from 'node:child_process';
import { existsSync, readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { Driver, makeHome, MORVEX, ROOT, sleep } from './webdriver.mjs';

const artifacts = join(ROOT, 'build', 'e2e-artifacts');
mkdirSync(artifacts, { recursive: true });

// One home, one driver and one running program for the flows that share a run.
let home;
let driver;
let session;

before(async () => {
  home = makeHome();
  driver = await Driver.start(home.env);
  session = await driver.open();
});

after(async () => {
  await session?.close();
  driver?.stop();
});

function pngSize(buf) {
  assert.equal(buf.subarray(1, 4).toString('latin1'), 'PNG');
  return { width: buf.readUInt32BE(16), height: buf.readUInt32BE(20) };
}

test('the window "main" shows the embedded pages at its configured size', async () => {
  assert.equal(await session.call('GET', '/url'), 'morvex://localhost/index.html');
  const rect = await session.call('GET', '/window/rect');
  assert.deepEqual([rect.width, rect.height], [1280, 800]);

  // The X window carries the configured title and refuses sizes under 900×600.
  const tree = spawnSync('xwininfo', ['-root', '-tree'], { env: home.env, encoding: 'utf8' }).stdout;
  const line = tree.split('\n').find((l) => l.includes('"MORVEX"'));
  assert.ok(line, 'a window titled MORVEX exists');
  const id = line.trim().split(/\s+/)[0];
  const hints = spawnSync('xprop', ['-id', id, 'WM_NORMAL_HINTS'], { encoding: 'utf8' }).stdout;
  assert.match(hints, /program specified minimum size: 900 by 600/);

  const png = await session.screenshot();
  writeFileSync(join(artifacts, 'window.png'), png);
  assert.deepEqual(pngSize(png), { width: 1280, height: 800 });
});

test('a page calls the program\'s own commands and gets their replies and failures', async () => {
  const file = join(home.home, 'exchange', 'input', 'zelk_17.js');
  assert.equal(await session.invoke('write_text_file', { path: file, content: 'AddPanel();' }), null);
  assert.equal(readFileSync(file, 'utf8'), 'AddPanel();');
  assert.equal(await session.invoke('read_text_file', { path: file }), 'AddPanel();');
  await assert.rejects(session.invoke('read_text_file', {}), {
    message: 'invalid args `path` for command `read_text_file`: command read_text_file missing required key path',
  });
  await assert.rejects(session.invoke('boq_load_projects', {}), { message: 'Command boq_load_projects not found' });
  await assert.rejects(session.invoke('plugin:fs|remove', { path: file }), {
    message: 'Command plugin:fs|remove not allowed by ACL',
  });
});

test('a link launch while the program runs reaches the page twice and the launch ends at once', async () => {
  await session.page(`
    window.__links = [];
    const handler = window.__MORVEX__.transformCallback((msg) => window.__links.push(msg.payload));
    await window.__MORVEX__.invoke('plugin:event|listen', { event: 'deep-link', target: { kind: 'Any' }, handler });
  `);
  const second = spawnSync(MORVEX, ['zelk://auth?token=abc'], { env: home.env, timeout: 10000 });
  assert.equal(second.status, 0);
  await session.waitFor('window.__links.length >= 2');
  assert.deepEqual(await session.run('return window.__links;'), ['zelk://auth?token=abc', 'zelk://auth?token=abc']);

  // Any other first argument is passed on once, unchanged; no argument brings only the window forward.
  const plain = spawnSync(MORVEX, ['/some/file.txt'], { env: home.env, timeout: 10000 });
  assert.equal(plain.status, 0);
  await session.waitFor('window.__links.length >= 3');
  const none = spawnSync(MORVEX, [], { env: home.env, timeout: 10000 });
  assert.equal(none.status, 0);
  await sleep(300);
  assert.deepEqual((await session.run('return window.__links;')).slice(2), ['/some/file.txt']);
  assert.deepEqual(await session.invoke('plugin:deep-link|get_current', {}), ['zelk://auth?token=abc']);
});

test('every start registers the zelk scheme for the user', async () => {
  const entry = readFileSync(join(home.env.XDG_DATA_HOME, 'applications', 'com.quorrinvel.zelk.desktop'), 'utf8');
  assert.match(entry, /^MimeType=x-scheme-handler\/zelk;$/m);
  assert.match(entry, new RegExp(`^Exec="${MORVEX}" %u$`, 'm'));
  const mimeapps = readFileSync(join(home.env.XDG_CONFIG_HOME, 'mimeapps.list'), 'utf8');
  assert.match(mimeapps, /^x-scheme-handler\/zelk=com\.quorrinvel\.zelk\.desktop$/m);
});

test('an export chosen in the save dialog is written through the file system; other paths are refused', async () => {
  // The dialog seam answers with this path in automation runs.
  const target = process.env.MORVEX_TEST_DIALOG_PATH;
  assert.ok(target, 'the run sets MORVEX_TEST_DIALOG_PATH');
  const written = await session.page(
    `const chosen = await window.__MORVEX__.invoke('plugin:dialog|save', { options: { defaultPath: 'smeta.csv' } });
     const bytes = new TextEncoder().encode('Панель;1\\n');
     await window.__MORVEX__.invoke('plugin:fs|write_file', bytes, { headers: { path: encodeURIComponent(chosen) } });
     return chosen;`,
  );
  assert.equal(written, target);
  assert.equal(readFileSync(target, 'utf8'), 'Панель;1\n');
  const other = join(home.home, 'other.csv');
  await assert.rejects(
    session.page(
      `await window.__MORVEX__.invoke('plugin:fs|write_file', new Uint8Array([1]), { headers: { path: encodeURIComponent(args[0]) } });`,
      [other],
    ),
    { message: `forbidden path: ${other}` },
  );
  assert.equal(existsSync(other), false);
});

test('the session token kept in the secret store survives a restart', async () => {
  const key = `zelk_token_${process.pid}`;
  await session.invoke('plugin:secret-store|set', { key, value: 'tok-123' });
  await session.close();
  session = await driver.open();
  assert.equal(await session.invoke('plugin:secret-store|get', { key }), 'tok-123');
  await session.invoke('plugin:secret-store|remove', { key });
  assert.equal(await session.invoke('plugin:secret-store|get', { key }), null);
});

test('a first start with a link records it without an event', async () => {
  const fresh = makeHome();
  const d = await Driver.start(fresh.env);
  try {
    const s = await d.open(['zelk://auth?token=first']);
    assert.deepEqual(await s.invoke('plugin:deep-link|get_current', {}), ['zelk://auth?token=first']);
    await s.close();
  } finally {
    d.stop();
  }
});

test('closing the window ends the program with status 0', async () => {
  const fresh = makeHome();
  const proc = spawn(MORVEX, [], { env: fresh.env, stdio: 'ignore' });
  const exited = new Promise((ok) => proc.on('exit', (code) => ok(code)));
  // The window of this process, among those of the other flows.
  let id;
  for (let i = 0; i < 100 && !id; i++) {
    await sleep(100);
    const tree = spawnSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8' }).stdout;
    for (const line of tree.split('\n').filter((l) => l.includes('"MORVEX"'))) {
      const candidate = line.trim().split(/\s+/)[0];
      const pid = spawnSync('xprop', ['-id', candidate, '_NET_WM_PID'], { encoding: 'utf8' }).stdout;
      if (pid.trim().endsWith(` ${proc.pid}`)) id = candidate;
    }
  }
  assert.ok(id, 'the window appeared');
  // The window manager's close request.
  spawnSync('python3', [join(ROOT, 'tests/e2e/native/close_window.py'), id]);
  assert.equal(await exited, 0);
});

test('signing in by an e-mailed link opens the page frame, and the pages\' storage survives a restart', async () => {
  const fresh = makeHome();
  const stub = spawn('node', [join(ROOT, 'tools/service-stub/server.js'), '--port', '0'], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const base = await new Promise((ok, fail) => {
    stub.stdout.once('data', (line) => {
      const m = /listening on (\S+)/.exec(String(line));
      m ? ok(m[1]) : fail(new Error(`stand-in said: ${line}`));
    });
  });
  const env = { ...fresh.env, MORVEX_SERVICE_URL: base };
  const d = await Driver.start(env);
  try {
    let s = await d.open();
    await s.waitFor('document.body.innerText.includes("Войдите по email")');
    await fetch(`${base}/auth/request`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ email: 'designer@example.ru' }),
    });
    const { items } = await (await fetch(`${base}/__test/outbox?email=designer@example.ru`)).json();
    // The link opens the program a second time, which hands it to the running one.
    assert.equal(spawnSync(MORVEX, [items[0].link], { env, timeout: 10000 }).status, 0);
    await s.waitFor('document.querySelector("nav") && document.body.innerText.includes("Генерация моделей")');
    // The screenshot shows the last painted frame: let the new one reach the screen.
    await s.page('await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));');
    await sleep(500);
    const png = Buffer.from(await s.call('GET', '/screenshot'), 'base64');
    writeFileSync(join(artifacts, 'frame.png'), png);
    assert.deepEqual(pngSize(png), { width: 1280, height: 800 });

    await s.run('localStorage.setItem("zelk_exchange_dir", "/tmp/exchange-kept");');
    await s.close();
    s = await d.open();
    assert.equal(await s.run('return localStorage.getItem("zelk_exchange_dir");'), '/tmp/exchange-kept');
    // The token came back from the keyring: the frame shows again without signing in.
    await s.waitFor('document.querySelector("nav")');
    await s.close();
  } finally {
    d.stop();
    stub.kill();
  }
});

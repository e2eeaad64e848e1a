// Flows through the real program: its window, its pages from the embedded assets, the
// command channel, dialogs with the file system, the token store and links of its scheme.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync, spawn } from 'node:child_process';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchAgain, makeHome, morvexWindows, MORVEX, programPerFile, ROOT, sleep, waitUntil, withDriver } from './webdriver.mjs';
import { requestLink, withService } from './service.mjs';
import { SIGN_IN_FORM, SIGNED_IN } from './screens.mjs';

// One home, one driver and one running program for the flows that share a run.
const program = programPerFile();

function pngSize(buf) {
  assert.equal(buf.subarray(1, 4).toString('latin1'), 'PNG');
  return { width: buf.readUInt32BE(16), height: buf.readUInt32BE(20) };
}

test('the window "main" shows the embedded pages at its configured size', async () => {
  assert.equal(await program.session.call('GET', '/url'), 'morvex://localhost/index.html');
  const rect = await program.session.call('GET', '/window/rect');
  assert.deepEqual([rect.width, rect.height], [1280, 800]);

  // The X window carries the configured title and refuses sizes under 900×600.
  const [win] = morvexWindows();
  assert.ok(win, 'a window titled MORVEX exists');
  const hints = spawnSync('xprop', ['-id', win.id, 'WM_NORMAL_HINTS'], { encoding: 'utf8' }).stdout;
  assert.match(hints, /program specified minimum size: 900 by 600/);

  const png = await program.session.saveScreenshot('window');
  assert.deepEqual(pngSize(png), { width: 1280, height: 800 });
});

test('a page calls the program\'s own commands and gets their replies and failures', async () => {
  const file = join(program.home.home, 'exchange', 'input', 'zelk_17.js');
  assert.equal(await program.session.invoke('write_text_file', { path: file, content: 'AddPanel();' }), null);
  assert.equal(readFileSync(file, 'utf8'), 'AddPanel();');
  assert.equal(await program.session.invoke('read_text_file', { path: file }), 'AddPanel();');
  await assert.rejects(program.session.invoke('read_text_file', {}), {
    message: 'invalid args `path` for command `read_text_file`: command read_text_file missing required key path',
  });
  await assert.rejects(program.session.invoke('boq_load_projects', {}), { message: 'Command boq_load_projects not found' });
  await assert.rejects(program.session.invoke('plugin:fs|remove', { path: file }), {
    message: 'Command plugin:fs|remove not allowed by ACL',
  });
});

test('a link launch while the program runs reaches the page twice and the launch ends at once', async () => {
  await program.session.listenForLinks();
  assert.equal(launchAgain(program.home.env, ['zelk://auth?token=abc']).status, 0);
  await program.session.waitFor('window.__links.length >= 2');
  assert.deepEqual(await program.session.links(), ['zelk://auth?token=abc', 'zelk://auth?token=abc']);

  // Any other first argument is passed on once, unchanged; no argument brings only the window forward.
  assert.equal(launchAgain(program.home.env, ['/some/file.txt']).status, 0);
  await program.session.waitFor('window.__links.length >= 3');
  assert.equal(launchAgain(program.home.env, []).status, 0);
  await sleep(300);
  assert.deepEqual((await program.session.links()).slice(2), ['/some/file.txt']);
  assert.deepEqual(await program.session.invoke('plugin:deep-link|get_current', {}), ['zelk://auth?token=abc']);
});

test('every start registers the zelk scheme for the user', async () => {
  const entry = readFileSync(join(program.home.env.XDG_DATA_HOME, 'applications', 'com.quorrinvel.zelk.desktop'), 'utf8');
  assert.match(entry, /^MimeType=x-scheme-handler\/zelk;$/m);
  assert.match(entry, new RegExp(`^Exec="${MORVEX}" %u$`, 'm'));
  const mimeapps = readFileSync(join(program.home.env.XDG_CONFIG_HOME, 'mimeapps.list'), 'utf8');
  assert.match(mimeapps, /^x-scheme-handler\/zelk=com\.quorrinvel\.zelk\.desktop$/m);
});

test('an export chosen in the save dialog is written through the file system; other paths are refused', async () => {
  // The dialog seam answers with this path in automation runs.
  const target = process.env.MORVEX_TEST_DIALOG_PATH;
  assert.ok(target, 'the run sets MORVEX_TEST_DIALOG_PATH');
  const written = await program.session.page(
    `const chosen = await window.__MORVEX__.invoke('plugin:dialog|save', { options: { defaultPath: 'smeta.csv' } });
     const bytes = new TextEncoder().encode('Панель;1\\n');
     await window.__MORVEX__.invoke('plugin:fs|write_file', bytes, { headers: { path: encodeURIComponent(chosen) } });
     return chosen;`,
  );
  assert.equal(written, target);
  assert.equal(readFileSync(target, 'utf8'), 'Панель;1\n');
  // A body a worker has already put in base64 is written as the same bytes; one that is not
  // base64 is refused and the file stays as it was.
  // Large enough for the long-answer road of the channel when it is read back.
  const bytes = Buffer.from(Array.from({ length: 100_000 }, (_, i) => (i * 31) % 256));
  await program.session.page(
    `await window.__MORVEX__.invoke('plugin:fs|write_file', {}, { headers: { path: encodeURIComponent(args[0]) }, base64Body: args[1] });`,
    [target, bytes.toString('base64')],
  );
  assert.deepEqual(readFileSync(target), bytes);
  await assert.rejects(
    program.session.page(
      `await window.__MORVEX__.invoke('plugin:fs|write_file', {}, { headers: { path: encodeURIComponent(args[0]) }, base64Body: 'QU=C' });`,
      [target],
    ),
    { message: 'invalid command request: `bytes` must be base64 text' },
  );
  assert.deepEqual(readFileSync(target), bytes);
  // Read back in base64, the form the page asks for: the same bytes.
  const read = await program.session.invoke('plugin:fs|read_file', { path: target, options: { encoding: 'base64' } });
  assert.deepEqual(Buffer.from(read, 'base64'), bytes);
  // A long answer with escapes in it is read as JSON all the same.
  const text = 'Панель "угловая"\\\n'.repeat(10_000);
  writeFileSync(target, text);
  assert.equal(await program.session.invoke('plugin:fs|read_text_file', { path: target }), text);
  const other = join(program.home.home, 'other.csv');
  await assert.rejects(
    program.session.page(
      `await window.__MORVEX__.invoke('plugin:fs|write_file', new Uint8Array([1]), { headers: { path: encodeURIComponent(args[0]) } });`,
      [other],
    ),
    { message: `forbidden path: ${other}` },
  );
  assert.equal(existsSync(other), false);
});

test('the session token kept in the secret store survives a restart', async () => {
  const key = `zelk_token_${process.pid}`;
  await program.session.invoke('plugin:secret-store|set', { key, value: 'tok-123' });
  await program.session.close();
  program.session = await program.driver.open();
  assert.equal(await program.session.invoke('plugin:secret-store|get', { key }), 'tok-123');
  await program.session.invoke('plugin:secret-store|remove', { key });
  assert.equal(await program.session.invoke('plugin:secret-store|get', { key }), null);
});

test('a first start with a link records it without an event', async () => {
  await withDriver(makeHome().env, async (d) => {
    const s = await d.open(['zelk://auth?token=first']);
    assert.deepEqual(await s.invoke('plugin:deep-link|get_current', {}), ['zelk://auth?token=first']);
  });
});

test('closing the window ends the program with status 0', async () => {
  const fresh = makeHome();
  const proc = spawn(MORVEX, [], { env: fresh.env, stdio: 'ignore' });
  const exited = new Promise((ok) => proc.on('exit', (code) => ok(code)));
  // The window of this process, among those of the other flows.
  const { id } = await waitUntil('the window', () => morvexWindows().find((w) => w.pid === proc.pid), 10000);
  // The window manager's close request.
  spawnSync('python3', [join(ROOT, 'tests/e2e/native/close_window.py'), id]);
  assert.equal(await exited, 0);
});

test('signing in by an e-mailed link opens the page frame, and the pages\' storage survives a restart', async () => {
  await withService(async (d, { service, env }) => {
    let s = await d.open();
    await s.waitFor(SIGN_IN_FORM);
    // The link opens the program a second time, which hands it to the running one.
    assert.equal(launchAgain(env, [await requestLink(service.base, 'designer@example.ru')]).status, 0);
    await s.waitFor(`${SIGNED_IN} && document.body.innerText.includes("Генерация моделей")`);
    const png = await s.saveScreenshot('frame');
    assert.deepEqual(pngSize(png), { width: 1280, height: 800 });

    await s.run('localStorage.setItem("zelk_exchange_dir", "/tmp/exchange-kept");');
    await s.close();
    s = await d.open();
    assert.equal(await s.run('return localStorage.getItem("zelk_exchange_dir");'), '/tmp/exchange-kept');
    // The token came back from the keyring: the frame shows again without signing in.
    await s.waitFor(SIGNED_IN);
  });
});

// Launches of the real program: simultaneous starts end with one window, and a later launch
// hands its link over even without a display.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, readFileSync, writeFileSync, chmodSync } from 'node:fs';
import { join } from 'node:path';
import { Driver, Session, makeHome, MORVEX, sleep } from './webdriver.mjs';

// The windows titled MORVEX whose process runs with this home's runtime folder.
function windowsOf(home) {
  const tree = spawnSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8' }).stdout;
  const ids = tree
    .split('\n')
    .filter((l) => l.includes('"MORVEX"'))
    .map((l) => l.trim().split(/\s+/)[0]);
  return ids.filter((id) => {
    const pid = /(\d+)\s*$/.exec(spawnSync('xprop', ['-id', id, '_NET_WM_PID'], { encoding: 'utf8' }).stdout);
    if (!pid) return false;
    try {
      return readFileSync(`/proc/${pid[1]}/environ`, 'latin1').includes(`XDG_RUNTIME_DIR=${home.env.XDG_RUNTIME_DIR}\0`);
    } catch {
      return false;
    }
  });
}

test('two launches at the same moment open one window; the later hands its link over and exits 0', async () => {
  const home = makeHome();
  // The driver starts this script, which starts the program twice at once, each with a link
  // of its own, and notes how each launch ended.
  const launcher = join(home.home, 'launch-two.sh');
  writeFileSync(
    launcher,
    `#!/bin/sh
( "${MORVEX}" "$@" zelk://auth?token=one; echo $? > "${home.home}/one.rc" ) &
( "${MORVEX}" "$@" zelk://auth?token=two; echo $? > "${home.home}/two.rc" ) &
wait
`,
  );
  chmodSync(launcher, 0o755);
  const d = await Driver.start(home.env);
  let s;
  try {
    const created = await d.call('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: launcher, args: ['--automation'] } } },
    });
    s = new Session(d, created.sessionId);
    await s.waitFor('document.readyState === "complete" && !!window.__MORVEX__');

    // One launch ended at once with status 0; the other is the running instance.
    const rc = (name) => (existsSync(join(home.home, name)) ? readFileSync(join(home.home, name), 'utf8').trim() : null);
    for (let i = 0; i < 100 && rc('one.rc') === null && rc('two.rc') === null; i++) await sleep(100);
    const ended = rc('one.rc') !== null ? 'one' : 'two';
    assert.equal(rc(`${ended}.rc`), '0');
    assert.equal(rc(`${ended === 'one' ? 'two' : 'one'}.rc`), null, 'the other launch still runs');
    assert.equal(windowsOf(home).length, 1);

    // The running instance took the ended launch's link after its own.
    const current = await s.invoke('plugin:deep-link|get_current', {});
    assert.deepEqual(current, [`zelk://auth?token=${ended}`]);
  } finally {
    await s?.close();
    d.stop();
  }
});

test('a later launch without a display hands its link over and exits 0', async () => {
  const home = makeHome();
  const d = await Driver.start(home.env);
  const s = await d.open();
  try {
    await s.page(`
      window.__links = [];
      const handler = window.__MORVEX__.transformCallback((msg) => window.__links.push(msg.payload));
      await window.__MORVEX__.invoke('plugin:event|listen', { event: 'deep-link', target: { kind: 'Any' }, handler });
    `);
    const env = { ...home.env };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const later = spawnSync(MORVEX, ['zelk://auth?token=headless'], { env, timeout: 10000, encoding: 'utf8' });
    assert.equal(later.status, 0, later.stderr);
    await s.waitFor('window.__links.length >= 2');
    assert.deepEqual(await s.run('return window.__links;'), [
      'zelk://auth?token=headless',
      'zelk://auth?token=headless',
    ]);
  } finally {
    await s.close();
    d.stop();
  }
});

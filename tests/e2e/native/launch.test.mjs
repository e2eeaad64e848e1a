// Launches of the real program: simultaneous starts end with one window, and a later launch
// hands its link over even without a display.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync, chmodSync } from 'node:fs';
import { join } from 'node:path';
import { launchAgain, makeHome, morvexWindows, MORVEX, waitUntil, withDriver } from './webdriver.mjs';

// The windows titled MORVEX whose process runs with this home's runtime folder.
function windowsOf(home) {
  return morvexWindows().filter(({ pid }) => {
    try {
      return readFileSync(`/proc/${pid}/environ`, 'latin1').includes(`XDG_RUNTIME_DIR=${home.env.XDG_RUNTIME_DIR}\0`);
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
  await withDriver(home.env, async (d) => {
    const s = await d.open([], { binary: launcher });

    // One launch ended at once with status 0; the other is the running instance.
    const rc = (name) => (existsSync(join(home.home, name)) ? readFileSync(join(home.home, name), 'utf8').trim() : null);
    await waitUntil('a launch to end', () => rc('one.rc') !== null || rc('two.rc') !== null, 10000);
    const ended = rc('one.rc') !== null ? 'one' : 'two';
    assert.equal(rc(`${ended}.rc`), '0');
    assert.equal(rc(`${ended === 'one' ? 'two' : 'one'}.rc`), null, 'the other launch still runs');
    assert.equal(windowsOf(home).length, 1);

    // The running instance took the ended launch's link after its own.
    const current = await s.invoke('plugin:deep-link|get_current', {});
    assert.deepEqual(current, [`zelk://auth?token=${ended}`]);
  });
});

test('a later launch without a display hands its link over and exits 0', async () => {
  const home = makeHome();
  await withDriver(home.env, async (d) => {
    const s = await d.open();
    await s.listenForLinks();
    const env = { ...home.env };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const later = launchAgain(env, ['zelk://auth?token=headless']);
    assert.equal(later.status, 0, later.stderr);
    await s.waitFor('window.__links.length >= 2');
    assert.deepEqual(await s.links(), ['zelk://auth?token=headless', 'zelk://auth?token=headless']);
  });
});

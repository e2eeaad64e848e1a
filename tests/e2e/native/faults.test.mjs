// The program under faults, as the user meets them: a web process that dies brings the pages back
// where they were, a second death soon after is said in a message box before the program ends, and
// a reference-model commit whose script takes its time leaves the window answering.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, copyFileSync, existsSync, mkdirSync, readFileSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { ARTIFACTS, makeHome, MORVEX, sleep, waitUntil, withDriver } from './webdriver.mjs';
import { requestLink, startService } from './service.mjs';
import { SIGNED_IN } from './screens.mjs';
import {
  dialogOf,
  pixelsChanged,
  pressKeys,
  programBelow,
  screenshotScreen,
  webProcess,
  windowsOf,
} from './desktop.mjs';

mkdirSync(ARTIFACTS, { recursive: true });

function script(path, body) {
  writeFileSync(path, `#!/bin/sh\n${body}`);
  chmodSync(path, 0o755);
}

test('a dead web process brings the pages back where they were; a second death soon after is said in a message box, then the program ends', async () => {
  const home = makeHome();
  const service = await startService();
  const env = { ...home.env, MORVEX_SERVICE_URL: service.base };
  delete env.MORVEX_TEST_DIALOG_PATH;
  // The launcher notes how the program ended and what it said on standard error.
  const rc = join(home.home, 'rc');
  const stderr = join(home.home, 'stderr');
  const launcher = join(home.home, 'morvex.sh');
  script(launcher, `"${MORVEX}" "$@" 2>"${stderr}"\necho $? >"${rc}"\n`);
  try {
    await withDriver(env, async (driver) => {
      const s = await driver.open([await requestLink(service.base, 'faults@example.ru')], { binary: launcher });
      await s.waitFor(SIGNED_IN);
      const program = await programBelow(driver.proc.pid);
      const [main] = windowsOf(program);
      // The window as it looks where sign-in lands and on the settings, where the user then goes.
      const shot = (name) => {
        const path = join(home.home, name);
        screenshotScreen(path, main.id);
        return path;
      };
      await s.painted();
      await sleep(500);
      const landing = shot('landing.png');
      await s.run('document.querySelector(\'aside nav a[href="/settings"]\').click();');
      await s.waitFor('location.pathname === "/settings"');
      await s.painted();
      await sleep(500);
      const settings = shot('settings.png');
      assert.ok(pixelsChanged(landing, settings) > 0.05, 'the two screens look different');

      // The driving session ends with the web process; the window is looked at instead.
      const first = await webProcess(program);
      process.kill(first, 'SIGKILL');
      let back;
      await waitUntil('the settings shown again', () => pixelsChanged(settings, (back = shot('back.png'))) < 0.005, 30000);
      // And they stay there once the page has resumed the sign-in.
      await sleep(4000);
      assert.ok(pixelsChanged(settings, (back = shot('back.png'))) < 0.005, 'the settings are still shown');
      copyFileSync(back, join(ARTIFACTS, 'pages-back-on-settings.png'));

      const second = await webProcess(program, [first]);
      process.kill(second, 'SIGKILL');
      const box = await dialogOf(program);
      assert.equal(box.title, 'MORVEX');
      screenshotScreen(join(ARTIFACTS, 'pages-lost-box.png'));
      assert.equal(existsSync(rc), false, 'the program waits for the box to be answered');

      pressKeys(box.id, 'Return');
      await waitUntil('the program to end', () => existsSync(rc) && readFileSync(rc, 'utf8').trim() !== '', 30000);
      assert.equal(readFileSync(rc, 'utf8').trim(), '101');
      assert.match(
        readFileSync(stderr, 'utf8'),
        /The pages' web process crashed again right after a restart; MORVEX cannot go on and is closing\./,
      );
    });
  } finally {
    await service.stop();
  }
});

test('while a reference-model commit runs its script, the window answers; the system\'s python3 runs the project in the user\'s documents', async () => {
  const home = makeHome();
  // The project where a designer keeps it, found without any setting: ~/Documents/reference-models.
  const env = { ...home.env, HOME: home.home };
  delete env.MORVEX_REFERENCE_MODEL_PROJECT_DIR;
  const project = join(home.home, 'Documents', 'reference-models');
  mkdirSync(join(project, 'exchange', 'output'), { recursive: true });
  const started = join(home.home, 'started');
  const gate = join(home.home, 'gate');
  writeFileSync(
    join(project, 'commit_reference_model.py'),
    `import os, sys, time
open(${JSON.stringify(started)}, 'w').close()
while not os.path.exists(${JSON.stringify(gate)}):
    time.sleep(0.02)
print('python', sys.version_info[0], open(sys.argv[2]).read(), sys.argv[4])
`,
  );
  // The interpreter as Debian ships it, and nothing else on the PATH: `python3`, no `python`.
  const bin = join(home.home, 'bin');
  mkdirSync(bin);
  symlinkSync('/usr/bin/python3', join(bin, 'python3'));
  const launcher = join(home.home, 'morvex.sh');
  script(launcher, `PATH="${bin}" exec "${MORVEX}" "$@"\n`);

  await withDriver(env, async (driver) => {
    const s = await driver.open([], { binary: launcher });
    await s.run(`window.__commit = null;
      window.__MORVEX__.invoke('commit_reference_model', { modelJson: '{"objects":[]}', category: 'wardrobe' })
        .then((v) => { window.__commit = ['ok', v]; }, (e) => { window.__commit = ['failed', String(e)]; });`);
    await waitUntil('the script to start', () => existsSync(started), 30000);

    // The script holds on; the window goes on answering.
    for (let i = 0; i < 3; i++) assert.equal(await s.invoke('plugin:app|name', {}), 'MORVEX');
    assert.equal((await s.invoke('bazis_status', {})).running, false);
    assert.equal(await s.run('return window.__commit;'), null);

    writeFileSync(gate, '');
    await s.waitFor('window.__commit !== null', 30000);
    assert.deepEqual(await s.run('return window.__commit;'), ['ok', 'python 3 {"objects":[]} wardrobe\n']);
    assert.equal(existsSync(join(project, 'exchange', 'output', 'temp_model_commit.json')), false);
  });
});

// The program on a stock desktop, without the test seams: links reach it from an install folder
// whose name the desktop-entry format must escape, its save and folder dialogs (the real GTK file
// chooser) open where the user expects them, and long typing through the X server reaches the page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { chmodSync, copyFileSync, existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { ARTIFACTS, makeHome, PROGRAM_DIR, withDriver } from './webdriver.mjs';
import { requestLink, startService } from './service.mjs';
import { SIGN_IN_FORM, SIGNED_IN } from './screens.mjs';
import { dialogOf, pressKeys, programBelow, screenshotScreen, typeText, windowsOf } from './desktop.mjs';

test('installed in a folder named "My Apps 100%", the program gets the links the desktop opens', async () => {
  const home = makeHome();
  const folder = join(home.home, 'My Apps 100%');
  mkdirSync(join(folder, 'resources'), { recursive: true });
  copyFileSync(join(PROGRAM_DIR, 'morvex'), join(folder, 'morvex'));
  chmodSync(join(folder, 'morvex'), 0o755);
  for (const db of ['boq.db', 'knowledge_base.db'])
    copyFileSync(join(PROGRAM_DIR, 'resources', db), join(folder, 'resources', db));

  await withDriver(home.env, async (driver) => {
    const s = await driver.open([], { binary: join(folder, 'morvex') });
    await s.listenForLinks();
    // The start registered this program for its links; the desktop reads the entry and starts it.
    const entry = join(home.env.XDG_DATA_HOME, 'applications', 'com.quorrinvel.zelk.desktop');
    assert.ok(existsSync(entry));
    const r = spawnSync('gio', ['open', 'zelk://auth?token=percent'], { env: home.env, timeout: 15000, encoding: 'utf8' });
    assert.equal(r.status, 0, r.stderr);
    await s.waitFor('window.__links.length >= 2', 15000);
    assert.deepEqual(await s.links(), ['zelk://auth?token=percent', 'zelk://auth?token=percent']);
  });
});

test('save dialogs open in the folder last used for that kind of file, else in the documents; the exchange-folder chooser at the current folder', async () => {
  const home = makeHome();
  const service = await startService();
  const env = { ...home.env, HOME: home.home, MORVEX_SERVICE_URL: service.base };
  delete env.MORVEX_TEST_DIALOG_PATH;
  const documents = join(home.home, 'Документы');
  mkdirSync(documents);
  writeFileSync(join(env.XDG_CONFIG_HOME, 'user-dirs.dirs'), 'XDG_DOCUMENTS_DIR="$HOME/Документы"\n');
  // (Typed into the dialog, so in letters xdotool types reliably.)
  const exports = join(home.home, 'estimates');
  mkdirSync(exports);

  try {
    await withDriver(env, async (driver) => {
      const s = await driver.open([await requestLink(service.base, 'dialogs@example.ru')]);
      await s.waitFor(SIGNED_IN);
      const program = await programBelow(driver.proc.pid);
      let seen = [];

      // Asks for a save dialog as an export does, then answers it in the dialog itself: `keys` are
      // typed into it before Return.
      const save = async (name, filter, extension, answer = async () => {}) => {
        await s.run(
          `window.__saved = undefined;
           window.__MORVEX__.invoke('plugin:dialog|save', { options: { defaultPath: arguments[0], filters: [{ name: arguments[1], extensions: [arguments[2]] }] } })
             .then((p) => { window.__saved = p; }, (e) => { window.__saved = 'failed: ' + e; });`,
          [name, filter, extension],
        );
        const box = await dialogOf(program, seen);
        seen = [...seen, box.id];
        await answer(box);
        pressKeys(box.id, 'Return');
        try {
          await s.waitFor('window.__saved !== undefined', 15000);
        } catch (e) {
          screenshotScreen(join(ARTIFACTS, `save-dialog-${name}.png`));
          throw e;
        }
        return s.run('return window.__saved;');
      };

      assert.equal(
        await save('smeta_a.csv', 'CSV', 'csv', () => screenshotScreen(join(ARTIFACTS, 'save-dialog-documents.png'))),
        join(documents, 'smeta_a.csv'),
      );
      // The user picks another folder by typing it.
      assert.equal(
        await save('smeta_b.csv', 'CSV', 'csv', (box) => {
          pressKeys(box.id, 'ctrl+a');
          typeText(join(exports, 'smeta_b.csv'));
        }),
        join(exports, 'smeta_b.csv'),
      );
      assert.equal(await save('smeta_c.csv', 'CSV', 'csv'), join(exports, 'smeta_c.csv'));
      assert.equal(await save('smeta_d.pdf', 'PDF', 'pdf'), join(documents, 'smeta_d.pdf'));

      // The exchange-folder chooser of the settings opens at the folder in the field, here at the
      // nearest one that exists, since the named one is not made yet: "Open" then picks that one.
      const exchange = join(home.home, 'Обмен');
      mkdirSync(exchange);
      const named = join(exchange, 'ещё нет');
      await s.run('localStorage.setItem("zelk_exchange_dir", arguments[0]);', [named]);
      await s.run('document.querySelector(\'aside nav a[href="/settings"]\').click();');
      await s.waitFor('location.pathname === "/settings"');
      // (The store reads the folder at the page's start.)
      await s.reload();
      await s.waitFor(`location.pathname === "/settings" && document.querySelector("input.font-mono")?.value === ${JSON.stringify(named)}`);
      await s.run('Array.from(document.querySelectorAll("button")).find((b) => b.textContent.includes("Обзор")).click();');
      const box = await dialogOf(program, seen);
      screenshotScreen(join(ARTIFACTS, 'folder-chooser-at-exchange.png'));
      pressKeys(box.id, 'Return');
      await s.waitFor(`document.querySelector("input.font-mono").value === ${JSON.stringify(exchange)}`);
    });
  } finally {
    await service.stop();
  }
});

test('typing at length through the display reaches the field whole, and the window opens no other', async () => {
  const home = makeHome();
  await withDriver(home.env, async (driver) => {
    const s = await driver.open();
    await s.waitFor(SIGN_IN_FORM, 30000);
    const program = await programBelow(driver.proc.pid);
    const [window] = windowsOf(program);
    const [x, y] = await s.run(
      'const r = document.querySelector("input[type=email]").getBoundingClientRect(); return [Math.round(r.left + 20), Math.round(r.top + r.height / 2)];',
    );
    spawnSync('xdotool', ['mousemove', '--window', window.id, x, y, 'click', '1']);
    // Over 600 presses and releases: the window process's input records are let go of twice meanwhile.
    const text = 'abcdefghij'.repeat(32);
    typeText(text);
    await s.waitFor(`document.querySelector("input[type=email]").value.length >= ${text.length}`, 20000);
    assert.equal(await s.run('return document.querySelector("input[type=email]").value;'), text);
    assert.deepEqual(windowsOf(program).map((w) => w.id), [window.id]);
  });
});

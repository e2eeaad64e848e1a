// The session token against keyrings that will not keep it or let it go: a keyring locked at
// sign-out, no Secret Service at all, and a Secret Service without a keyring to store into.
// Each test gives the program a session bus of its own with a real gnome-keyring daemon on it
// (or none), so the keyring can be locked and unlocked as a screen lock and a sign-in do it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Driver, launchAgain, makeHome, sleep } from './webdriver.mjs';
import { requestLink, startService } from './service.mjs';
import { SIGN_IN_FORM as FORM, SIGNED_IN } from './screens.mjs';
const NOT_REMOVED = /^⚠️ Системная связка ключей не удалила токен входа/;
const UNAVAILABLE = '⚠️ Системная связка ключей недоступна: вход сохранится только до закрытия программы.';

const PASSWORD = 'flow-keyring';

// gnome-keyring's own unlock with the password, as the desktop's sign-in does it after a screen
// lock. It needs one connection for the session and the call, which gdbus cannot keep.
const UNLOCK = `
import sys
from gi.repository import Gio, GLib
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
def call(iface, method, args, reply):
    return bus.call_sync('org.freedesktop.secrets', '/org/freedesktop/secrets', iface, method, args,
                         GLib.VariantType(reply), Gio.DBusCallFlags.NONE, 5000, None).unpack()
plain = GLib.Variant('(sv)', ('plain', GLib.Variant('s', '')))
_, session = call('org.freedesktop.Secret.Service', 'OpenSession', plain, '(vo)')
collection = call('org.freedesktop.Secret.Service', 'ReadAlias', GLib.Variant('(s)', ('default',)), '(o)')[0]
call('org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface', 'UnlockWithMasterPassword',
     GLib.Variant('(o(oayays))', (collection, (session, b'', sys.argv[1].encode(), 'text/plain'))), '()')
`;

// A session bus of the test's own. `keyring`: "unlocked" (a login keyring, unlocked), "empty" (a
// Secret Service without any keyring of its own) or "none" (no Secret Service). Nothing starts on
// demand on this bus, so a prompt of the keyring fails at once, as one the user cancels; with
// `prompter` the system's prompter comes up on the display instead and waits for the user.
async function privateBus({ keyring = 'unlocked', prompter = false } = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'morvex-bus-'));
  for (const sub of ['data', 'run', 'services']) mkdirSync(join(dir, sub), { mode: 0o700 });
  for (const name of ['org.gnome.keyring.SystemPrompter', 'org.gnome.keyring.PrivatePrompter']) {
    const entry = `[D-BUS Service]\nName=${name}\nExec=/usr/libexec/gcr-prompter\n`;
    writeFileSync(join(dir, 'services', `${name}.service`), entry);
  }
  writeFileSync(
    join(dir, 'bus.conf'),
    `<busconfig><type>session</type><listen>unix:dir=${dir}</listen><auth>EXTERNAL</auth>
     ${prompter ? `<servicedir>${dir}/services</servicedir>` : ''}
     <policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>
     <allow own="*"/></policy></busconfig>`,
  );
  const bus = spawn('dbus-daemon', [`--config-file=${dir}/bus.conf`, '--nofork', '--print-address=1'], {
    stdio: ['ignore', 'pipe', 'ignore'],
    env: { ...process.env, NO_AT_BRIDGE: '1' },
  });
  const address = await new Promise((ok, fail) => {
    let seen = '';
    bus.stdout.on('data', (chunk) => {
      seen += chunk;
      if (seen.includes('\n')) ok(seen.slice(0, seen.indexOf('\n')));
    });
    bus.on('exit', (code) => fail(new Error(`dbus-daemon exited with ${code}`)));
  });
  const env = { ...process.env, DBUS_SESSION_BUS_ADDRESS: address };
  const call = (dest, path, method, ...args) =>
    spawnSync('gdbus', ['call', '--session', '--dest', dest, '--object-path', path, '--method', method, ...args], {
      env,
      encoding: 'utf8',
    }).stdout;
  const service = (method, ...args) =>
    call('org.freedesktop.secrets', '/org/freedesktop/secrets', `org.freedesktop.Secret.Service.${method}`, ...args);
  const defaultCollection = () => /objectpath '([^']*)'/.exec(service('ReadAlias', 'default'))?.[1] ?? '/';

  let daemon = null;
  if (keyring !== 'none') {
    const args = ['--foreground', '--components=secrets', ...(keyring === 'unlocked' ? ['--unlock'] : [])];
    daemon = spawn('gnome-keyring-daemon', args, {
      env: { ...env, XDG_DATA_HOME: join(dir, 'data'), XDG_RUNTIME_DIR: join(dir, 'run') },
      stdio: ['pipe', 'ignore', 'ignore'],
    });
    daemon.stdin.end(keyring === 'unlocked' ? PASSWORD : '');
    const owned = () =>
      call('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus.NameHasOwner', 'org.freedesktop.secrets');
    const ready = () => owned().includes('true') && (keyring !== 'unlocked' || defaultCollection() !== '/');
    for (let i = 0; !ready(); i++) {
      assert.ok(i < 100, 'the keyring daemon did not come up');
      await sleep(100);
    }
  }
  return {
    address,
    // The Secret Service's own Lock, as a screen lock does it.
    lock: () => assert.match(service('Lock', `['${defaultCollection()}']`), /objectpath/),
    unlock: () => {
      const r = spawnSync('/usr/bin/python3', ['-c', UNLOCK, PASSWORD], { env, encoding: 'utf8' });
      assert.equal(r.status, 0, r.stderr);
    },
    // How many items of the token the keyring holds, locked ones too.
    tokenItems: () => (service('SearchItems', "{'key': 'zelk_token'}").match(/objectpath/g) ?? []).length,
    stop() {
      daemon?.kill();
      bus.kill();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

// The program on `bus`, with the stand-in service, in a home of its own.
async function start(bus) {
  const home = makeHome();
  const service = await startService();
  const env = {
    ...home.env,
    MORVEX_SERVICE_URL: service.base,
    DBUS_SESSION_BUS_ADDRESS: bus.address,
    NO_AT_BRIDGE: '1',
  };
  const driver = await Driver.start(env);
  return {
    driver,
    env,
    service,
    // The e-mailed link, opened while the program runs: it arrives twice.
    async signIn(s, email) {
      const link = await requestLink(service.base, email);
      assert.equal(launchAgain(env, [link]).status, 0);
      await s.waitFor(SIGNED_IN);
    },
    async stop() {
      await driver.stop();
      await service.stop();
      rmSync(home.home, { recursive: true, force: true });
    },
  };
}

async function signOut(s) {
  await s.clickText('Выйти', 'aside');
  await s.waitFor(FORM);
}

// Signed out, and staying so: the resumption, had it found a token, would have answered by now.
async function staysSignedOut(s) {
  await s.waitFor(FORM);
  await sleep(2000);
  assert.ok(await s.run(`return !!(${FORM}) && !(${SIGNED_IN});`), 'signed back in');
}

test('sign-out with the keyring locked: said to have failed; no reload or restart signs back in; the token goes once unlocked', async () => {
  const bus = await privateBus();
  const run = await start(bus);
  try {
    let s = await run.driver.open();
    await s.waitFor(FORM);
    await run.signIn(s, 'locked@example.ru');
    assert.equal(bus.tokenItems(), 1);

    // The screen locks, which locks the keyring; its unlock prompt gets no answer.
    bus.lock();
    await s.watchMessageBoxes();
    await signOut(s);
    await sleep(1000);
    const said = await s.messageBoxes();
    assert.equal(said.length, 1, JSON.stringify(said));
    assert.match(said[0], NOT_REMOVED);
    assert.equal(bus.tokenItems(), 1, 'the locked keyring kept the token');
    await s.saveScreenshot('keyring-locked-signed-out');

    await s.call('POST', '/refresh', {});
    await staysSignedOut(s);
    await s.close();
    s = await run.driver.open();
    await staysSignedOut(s);

    // The screen is unlocked again: a reload now meets the token, and lets it go.
    bus.unlock();
    await s.call('POST', '/refresh', {});
    await staysSignedOut(s);
    assert.equal(bus.tokenItems(), 0, 'the given-up token is still in the keyring');
    await s.close();
    s = await run.driver.open();
    await staysSignedOut(s);

    // A new sign-in is kept as usual.
    await run.signIn(s, 'locked@example.ru');
    assert.equal(bus.tokenItems(), 1);
    await s.close();
    s = await run.driver.open();
    await s.waitFor(SIGNED_IN);
    await s.close();
  } finally {
    await run.stop();
    bus.stop();
  }
});

test('without a Secret Service: one notice per run, in Russian; nothing said at sign-out', async () => {
  const bus = await privateBus({ keyring: 'none' });
  const run = await start(bus);
  try {
    let s = await run.driver.open();
    await s.waitFor(FORM);
    await s.watchMessageBoxes();
    await run.signIn(s, 'nokeyring@example.ru');
    await sleep(1500); // both deliveries of the link have been answered
    assert.deepEqual(await s.messageBoxes(), [UNAVAILABLE]);
    await s.saveScreenshot('keyring-none-signed-in');
    await signOut(s);
    await sleep(1000);
    assert.deepEqual(await s.messageBoxes(), [UNAVAILABLE], 'nothing was stored, so nothing failed to be removed');

    // The same run, after a reload: the user has been told.
    await s.call('POST', '/refresh', {});
    await s.waitFor(FORM);
    await s.watchMessageBoxes();
    await run.signIn(s, 'nokeyring@example.ru');
    await sleep(1500);
    assert.deepEqual(await s.messageBoxes(), []);
    await s.close();

    // The sign-in lived in memory only.
    s = await run.driver.open();
    await staysSignedOut(s);
    await s.close();
  } finally {
    await run.stop();
    bus.stop();
  }
});

test('a Secret Service without a keyring to store into: the sign-in does not wait behind a prompt for a new one', async () => {
  const bus = await privateBus({ keyring: 'empty', prompter: true });
  const run = await start(bus);
  try {
    const s = await run.driver.open();
    await s.waitFor(FORM);
    await s.watchMessageBoxes();
    await run.signIn(s, 'nodefault@example.ru');
    await sleep(1500);
    assert.deepEqual(await s.messageBoxes(), [UNAVAILABLE]);
    assert.equal(bus.tokenItems(), 0);
    await s.close();
  } finally {
    await run.stop();
    bus.stop();
  }
});

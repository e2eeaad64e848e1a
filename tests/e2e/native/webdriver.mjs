// The WebDriver client every flow drives the real program with (under WebKitWebDriver), and the
// helpers the flows share: finding and clicking what a user sees, typing, waiting for the page,
// and screenshots taken once the page has painted. Beside it: service.mjs starts the stand-in
// service and signs users up; screens.mjs holds what the screens show (their signals, the stored
// chats, the estimate totals). A new flow uses these rather than writing its own.
import { spawn, spawnSync } from 'node:child_process';
import { chmodSync, copyFileSync, mkdtempSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import net from 'node:net';
import { after, before } from 'node:test';

export const ROOT = resolve(new URL('../../..', import.meta.url).pathname);

// Screenshots and other files a run leaves to be looked at.
export const ARTIFACTS = join(ROOT, 'build', 'e2e-artifacts');

// Each test file drives a copy of the program beside its own copy of the built databases (the
// program looks for them beside its executable), so runs start from the databases as built and
// never change them.
export const PROGRAM_DIR = mkdtempSync(join(tmpdir(), 'morvex-program-'));
mkdirSync(join(PROGRAM_DIR, 'resources'));
copyFileSync(join(ROOT, 'build', 'morvex'), join(PROGRAM_DIR, 'morvex'));
chmodSync(join(PROGRAM_DIR, 'morvex'), 0o755);
for (const db of ['boq.db', 'knowledge_base.db'])
  copyFileSync(join(ROOT, 'build', 'resources', db), join(PROGRAM_DIR, 'resources', db));
process.on('exit', () => rmSync(PROGRAM_DIR, { recursive: true, force: true }));
export const MORVEX = join(PROGRAM_DIR, 'morvex');

// A private home for one test: its own XDG folders, so links, storage and the socket are its own.
// The session bus (and so the keyring) is the test file's own: run.sh starts each file in one.
export function makeHome() {
  const home = mkdtempSync(join(tmpdir(), 'morvex-e2e-'));
  const env = {
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_CACHE_HOME: join(home, 'cache'),
    XDG_RUNTIME_DIR: join(home, 'run'),
  };
  for (const dir of Object.values(env)) mkdirSync(dir, { recursive: true, mode: 0o700 });
  // HOME too: defaults under it (the exchange folder, the documents folder) stay in the test's folder.
  return { home, env: { ...process.env, HOME: home, ...env } };
}

export function freePort() {
  return new Promise((ok, fail) => {
    const srv = net.createServer();
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => ok(port));
    });
    srv.on('error', fail);
  });
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Polls `check` (may be async) until it gives a truthy value, which it returns; throws naming `what` after `ms`. */
export async function waitUntil(what, check, ms = 15000) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

/** Launches the program again, as the desktop does for a link; the running one takes the arguments. */
export function launchAgain(env, args = []) {
  return spawnSync(MORVEX, args, { env, timeout: 10000, encoding: 'utf8' });
}

/** The X windows titled MORVEX, each with the process id it names. */
export function morvexWindows() {
  const tree = spawnSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8' }).stdout;
  return tree
    .split('\n')
    .filter((l) => l.includes('"MORVEX"'))
    .map((l) => {
      const id = l.trim().split(/\s+/)[0];
      const pid = /(\d+)\s*$/.exec(spawnSync('xprop', ['-id', id, '_NET_WM_PID'], { encoding: 'utf8' }).stdout);
      return { id, pid: pid ? Number(pid[1]) : null };
    });
}

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

export class Driver {
  static async start(env) {
    const port = await freePort();
    const proc = spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: 'ignore' });
    const d = new Driver(`http://127.0.0.1:${port}`, proc);
    try {
      await waitUntil('WebKitWebDriver', () => fetch(`${d.base}/status`).then(() => true, () => false), 10000);
      return d;
    } catch (e) {
      proc.kill();
      throw e;
    }
  }

  constructor(base, proc) {
    this.base = base;
    this.proc = proc;
    this.sessions = new Set();
  }

  async call(method, path, body) {
    const r = await fetch(this.base + path, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const j = await r.json();
    if (j.value && j.value.error) throw new Error(`${method} ${path}: ${j.value.error}: ${j.value.message}`);
    return j.value;
  }

  // Starts the program (or `binary`, which starts it) with extra arguments and waits until its
  // pages have loaded.
  async open(args = [], { binary = MORVEX } = {}) {
    const s = await this.call('POST', '/session', {
      capabilities: {
        alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: ['--automation', ...args] } },
      },
    });
    const session = new Session(this, s.sessionId);
    // A loaded machine can take a while over the first load.
    await session.waitFor('document.readyState === "complete" && !!window.__MORVEX__', 30000);
    return session;
  }

  // Closes the programs still open, then ends the driver.
  stop() {
    const open = [...this.sessions];
    if (open.length === 0) {
      this.proc.kill();
      return Promise.resolve();
    }
    return Promise.all(open.map((s) => s.close())).finally(() => this.proc.kill());
  }
}

/** Runs `flow` with a driver of its own, which is stopped afterwards whatever happened. */
export async function withDriver(env, flow) {
  const driver = await Driver.start(env);
  try {
    return await flow(driver);
  } finally {
    await driver.stop();
  }
}

/**
 * One home, driver and running program for the tests of a file: started before the first test and
 * stopped after the last. `session` is the running program; a test that restarts it sets the new one.
 */
export function programPerFile() {
  const program = { home: null, driver: null, session: null };
  before(async () => {
    program.home = makeHome();
    program.driver = await Driver.start(program.home.env);
    program.session = await program.driver.open();
  });
  after(() => program.driver?.stop());
  return program;
}

// A transparent pixel whose colour changes every frame for two seconds, then goes away.
const NUDGE_PAINT = `
  const d = document.createElement('div');
  d.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;z-index:2147483647';
  document.documentElement.appendChild(d);
  let n = 0;
  const t = setInterval(() => {
    d.style.backgroundColor = n++ % 2 ? 'rgba(0,0,0,0)' : 'rgba(0,0,0,0.001)';
    if (n > 120) { clearInterval(t); d.remove(); }
  }, 16);`;

// What a user can click by its text.
const CLICKABLE = 'button, a, summary, [role=menuitem]';

// In the page: the first shown clickable in `scope` whose text (white space folded) is `text`, or
// holds it when `containing`; otherwise the texts that were there, for the error.
const FIND_BY_TEXT = `
  const [scope, text, containing, clickable] = arguments;
  const fold = (s) => s.replace(/\\s+/g, ' ').trim();
  const shown = [];
  for (const root of document.querySelectorAll(scope)) {
    for (const el of root.querySelectorAll(clickable)) {
      if (el.getClientRects().length === 0) continue;
      const t = fold(el.textContent);
      if (containing ? t.includes(text) : t === text) return el;
      shown.push(t);
    }
  }
  return shown;`;

export class Session {
  constructor(driver, id) {
    this.driver = driver;
    this.id = id;
    driver.sessions?.add(this);
  }

  async call(method, path, body) {
    // Without compositing a capture waits for the page's next paint, which a still page never
    // makes: keep a paint coming (an invisible change) while it is taken.
    if (method === 'GET' && path.endsWith('/screenshot')) await this.run(NUDGE_PAINT).catch(() => {});
    return this.driver.call(method, `/session/${this.id}${path}`, body);
  }

  run(script, args = []) {
    return this.call('POST', '/execute/sync', { script, args });
  }

  // Runs `body` (an async function body) in the page and returns its value, or throws the rejection text.
  async page(body, args = []) {
    const [ok, value] = await this.call('POST', '/execute/async', {
      script: `const done = arguments[arguments.length - 1];
               (async (...args) => { ${body} })(...Array.from(arguments).slice(0, -1))
                 .then((v) => done([true, v]), (e) => done([false, String(e)]));`,
      args,
    });
    if (!ok) throw new Error(value);
    return value;
  }

  invoke(cmd, args) {
    return this.page('return await window.__MORVEX__.invoke(args[0], args[1]);', [cmd, args ?? {}]);
  }

  async waitFor(expression, ms = 15000) {
    const end = Date.now() + ms;
    let failed = null;
    for (;;) {
      try {
        if (await this.run(`return !!(${expression});`)) return;
        failed = null;
      } catch (e) {
        failed = e; // the page may still be loading
      }
      if (Date.now() > end) {
        // Say where the page stood, so a failure can be read without a rerun.
        const where = await this.run(
          'return location.href + " (" + document.readyState + ") | " + document.body.innerText.slice(0, 300);',
        ).catch((e) => `(page unreadable: ${e.message})`);
        const why = failed ? `; the last check failed: ${failed.message}` : '';
        throw new Error(`timed out waiting for ${expression}${why}; the page: ${where}`);
      }
      await sleep(100);
    }
  }

  /** Waits until the page's text (as written, not as styled) holds `text`. */
  waitForText(text, ms) {
    return this.waitFor(`document.body.textContent.includes(${JSON.stringify(text)})`, ms);
  }

  /** The page's text as a user reads it (innerText). */
  pageText() {
    return this.run('return document.body.innerText;');
  }

  /** The textContent of the first element matching `css`, or null when there is none. */
  text(css) {
    return this.run('return document.querySelector(arguments[0])?.textContent ?? null;', [css]);
  }

  // ---- elements ------------------------------------------------------------------------

  async #find(using, value, ms) {
    let last;
    const found = await waitUntil(
      `an element ${value}`,
      () =>
        this.call('POST', '/element', { using, value }).then(
          (el) => el?.[ELEMENT],
          (e) => void (last = e),
        ),
      ms,
    ).catch((e) => {
      throw new Error(`${e.message}${last ? `: ${last.message}` : ''}`);
    });
    return found;
  }

  /** The WebDriver id of the first element matching `css`, once there is one. */
  find(css, ms = 15000) {
    return this.#find('css selector', css, ms);
  }

  findXPath(xpath, ms = 15000) {
    return this.#find('xpath', xpath, ms);
  }

  async #clickId(id) {
    await this.call('POST', `/element/${id}/click`, {});
  }

  // Acts on the element `css` names; one the page replaced meanwhile (a re-render) is looked up again.
  async #on(css, act) {
    try {
      await act(await this.find(css));
    } catch (e) {
      if (!/stale element reference/.test(e.message)) throw e;
      await act(await this.find(css));
    }
  }

  /** Clicks the first element matching `css`, as the user's pointer does. */
  click(css) {
    return this.#on(css, (id) => this.#clickId(id));
  }

  async clickXPath(xpath) {
    await this.#clickId(await this.findXPath(xpath));
  }

  async #clickByText(text, scope, containing, ms) {
    let shown = [];
    const el = await waitUntil(
      `"${text}" to click in ${scope}`,
      async () => {
        const found = await this.run(FIND_BY_TEXT, [scope, text, containing, CLICKABLE]);
        if (Array.isArray(found)) shown = found;
        return found?.[ELEMENT];
      },
      ms,
    ).catch((e) => {
      throw new Error(`${e.message}; there: ${JSON.stringify(shown)}`);
    });
    await this.#clickId(el);
  }

  /**
   * Clicks the shown button, link, summary or menu item inside `scope` whose text is `text`
   * (white space folded; an icon adds none), once there is one.
   */
  clickText(text, scope = 'body', ms = 15000) {
    return this.#clickByText(text, scope, false, ms);
  }

  /** As clickText, for the first one whose text holds `text`. */
  clickTextContaining(text, scope = 'body', ms = 15000) {
    return this.#clickByText(text, scope, true, ms);
  }

  /** Types `text` after what the field holds. */
  typeInto(css, text) {
    return this.#on(css, (id) => this.call('POST', `/element/${id}/value`, { text }));
  }

  /**
   * Types over what the field holds, as a user selecting it all would. (WebDriver's clear would
   * also take the focus away, which some fields answer by saving.)
   */
  typeOver(css, text) {
    // Control down, a, Control up (a second press: the driver drops what follows a NULL key), Backspace.
    return this.#on(css, (id) => this.call('POST', `/element/${id}/value`, { text: '\uE009a\uE009\uE003' + text }));
  }

  // ---- the page's life -----------------------------------------------------------------

  /** Reloads the page and waits until the new one has loaded (not the old one still standing). */
  async reload() {
    await this.run('window.__beforeReload = true; setTimeout(() => location.reload(), 0);');
    await this.waitFor('document.readyState === "complete" && !!window.__MORVEX__ && !window.__beforeReload', 30000);
  }

  /** Notes every link the program hands the page; `links()` reads them. */
  listenForLinks() {
    return this.page(`
      window.__links = [];
      const handler = window.__MORVEX__.transformCallback((msg) => window.__links.push(msg.payload));
      await window.__MORVEX__.invoke('plugin:event|listen', { event: 'deep-link', target: { kind: 'Any' }, handler });
    `);
  }

  links() {
    return this.run('return window.__links;');
  }

  // Message boxes answer at once in automation runs; from now on the page's requests for them are
  // noted. Every request crosses the page as an event "id:message".
  async watchMessageBoxes() {
    await this.run(`
      window.__boxes = [];
      window.addEventListener('morvex:request', (event) => {
        try {
          const text = String(event.detail);
          const msg = JSON.parse(text.slice(text.indexOf(':') + 1));
          if (msg.cmd === 'plugin:dialog|message') window.__boxes.push(JSON.parse(msg.args).message);
        } catch {}
      });`);
  }

  /** The texts of the message boxes asked for since watchMessageBoxes. */
  messageBoxes() {
    return this.run('return window.__boxes;');
  }

  // ---- screenshots ---------------------------------------------------------------------

  // Resolves once the page has content in its root, its fonts, and has painted them (two animation frames on).
  async painted(ms = 15000) {
    await this.waitFor('document.querySelector("#root") && document.querySelector("#root").children.length > 0', ms);
    await this.page(
      'await document.fonts.ready; await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));',
    );
  }

  /** The window as the user sees it, once painted: PNG bytes. */
  async screenshot() {
    await this.painted();
    return Buffer.from(await this.call('GET', '/screenshot'), 'base64');
  }

  /** Takes the screenshot and keeps it as `name`.png in build/e2e-artifacts; returns the bytes. */
  async saveScreenshot(name) {
    const png = await this.screenshot();
    mkdirSync(ARTIFACTS, { recursive: true });
    writeFileSync(join(ARTIFACTS, `${name}.png`), png);
    return png;
  }

  async close() {
    this.driver.sessions?.delete(this);
    try {
      await this.call('DELETE', '');
    } catch {
      /* the program has already gone */
    }
  }
}

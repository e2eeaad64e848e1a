// A small WebDriver client and launcher for driving the real program under WebKitWebDriver.
import { spawn } from 'node:child_process';
import { chmodSync, copyFileSync, mkdtempSync, mkdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import net from 'node:net';

export const ROOT = resolve(new URL('../../..', import.meta.url).pathname);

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
export function makeHome() {
  const home = mkdtempSync(join(tmpdir(), 'morvex-e2e-'));
  const env = {
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_CACHE_HOME: join(home, 'cache'),
    XDG_RUNTIME_DIR: join(home, 'run'),
  };
  for (const dir of Object.values(env)) mkdirSync(dir, { recursive: true, mode: 0o700 });
  return { home, env: { ...process.env, ...env } };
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

export class Driver {
  static async start(env) {
    const port = await freePort();
    const proc = spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: 'ignore' });
    const d = new Driver(`http://127.0.0.1:${port}`, proc);
    for (let i = 0; i < 100; i++) {
      try {
        await fetch(`${d.base}/status`);
        return d;
      } catch {
        await sleep(100);
      }
    }
    proc.kill();
    throw new Error('WebKitWebDriver did not start');
  }

  constructor(base, proc) {
    this.base = base;
    this.proc = proc;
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

  // Starts the program with extra arguments and waits until its pages have rendered.
  async open(args = []) {
    const s = await this.call('POST', '/session', {
      capabilities: {
        alwaysMatch: { 'webkitgtk:browserOptions': { binary: MORVEX, args: ['--automation', ...args] } },
      },
    });
    const session = new Session(this, s.sessionId);
    await session.waitFor('document.readyState === "complete" && !!window.__MORVEX__');
    return session;
  }

  stop() {
    this.proc.kill();
  }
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

export class Session {
  constructor(driver, id) {
    this.driver = driver;
    this.id = id;
  }

  async call(method, path, body) {
    // Without compositing a capture waits for the page's next paint, which a still page never
    // makes: keep a paint coming (an invisible change) while it is taken.
    if (method === 'GET' && path.endsWith('/screenshot')) await this.run(NUDGE_PAINT).catch(() => {});
    return this.driver.call(method, `/session/${this.id}${path}`, body);
  }

  // Resolves once the page has content in its root and has painted it (two animation frames on).
  async painted(ms = 15000) {
    await this.waitFor('document.querySelector("#root") && document.querySelector("#root").children.length > 0', ms);
    await this.page('await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));');
  }

  // The window as the user sees it, once painted: PNG bytes.
  async screenshot() {
    await this.painted();
    return Buffer.from(await this.call('GET', '/screenshot'), 'base64');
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
    for (;;) {
      try {
        if (await this.run(`return !!(${expression});`)) return;
      } catch {
        /* the page may still be loading */
      }
      if (Date.now() > end) {
        // Say where the page stood, so a failure can be read without a rerun.
        const where = await this.run('return location.href + " | " + document.body.innerText.slice(0, 300);').catch(
          (e) => `(page unreadable: ${e.message})`,
        );
        throw new Error(`timed out waiting for ${expression}; the page: ${where}`);
      }
      await sleep(100);
    }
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

  // The texts of the message boxes asked for since watchMessageBoxes.
  messageBoxes() {
    return this.run('return window.__boxes;');
  }

  async close() {
    try {
      await this.call('DELETE', '');
    } catch {
      /* the program has already gone */
    }
  }
}

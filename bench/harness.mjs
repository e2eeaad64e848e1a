// What the cost bench and the soak share: a display, a stand-in service with state of its own, a
// WebDriver with a keyring of its own for each start, the processes a start made, their memory
// and CPU, and driving the pages by what they show.
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, openSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { Driver, Session, freePort, makeHome, ROOT, sleep } from '../tests/e2e/native/webdriver.mjs';

export { makeHome, ROOT, sleep };

export const TICK = Number(spawnSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).stdout) || 100;
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

export const median = (xs) => {
  const s = xs.filter((x) => x != null && Number.isFinite(x)).sort((a, b) => a - b);
  if (!s.length) return null;
  const m = Math.floor(s.length / 2);
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};

// ---- processes -------------------------------------------------------------------------------

function childrenMap() {
  const map = new Map();
  for (const p of readdirSync('/proc')) {
    if (!/^\d+$/.test(p)) continue;
    try {
      const stat = readFileSync(`/proc/${p}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!map.has(ppid)) map.set(ppid, []);
      map.get(ppid).push(Number(p));
    } catch {
      /* gone */
    }
  }
  return map;
}

/** Every process below `pid` (not `pid` itself). */
export function descendants(pid) {
  const kids = childrenMap();
  const out = [];
  const queue = [...(kids.get(pid) ?? [])];
  while (queue.length) {
    const p = queue.shift();
    out.push(p);
    queue.push(...(kids.get(p) ?? []));
  }
  return out;
}

export const commOf = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return null;
  }
};

/**
 * PSS, the private part (Private_Clean + Private_Dirty) and the anonymous memory of one process, in
 * kB. The private part counts the pages of shared libraries that no other process maps at that
 * moment, so it moves by tens of MB as other programs on the machine start and end; the anonymous
 * memory is only what the process itself allocated, and is the figure to follow over time.
 */
export function processMemory(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const kb = (k) => Number(text.match(new RegExp(`^${k}:\\s+(\\d+) kB`, 'm'))?.[1] ?? 0);
    return { pss: kb('Pss'), priv: kb('Private_Clean') + kb('Private_Dirty'), anon: kb('Anonymous') };
  } catch {
    return null;
  }
}

/** The least anonymous memory of each process over `ms`, in kB. */
export async function lowOver(pids, ms) {
  const low = pids.map(() => Infinity);
  const end = Date.now() + ms;
  while (Date.now() < end) {
    pids.forEach((pid, i) => {
      const m = processMemory(pid);
      if (m) low[i] = Math.min(low[i], m.anon);
    });
    await sleep(200);
  }
  return low;
}

/** The summed PSS and private memory of the given processes, in kB. */
export function memoryKb(pids) {
  let pss = 0;
  let uss = 0;
  for (const p of pids) {
    const m = processMemory(p);
    if (!m) continue;
    pss += m.pss;
    uss += m.priv;
  }
  return { pss, uss };
}

function cpuTicks(pids) {
  const out = new Map();
  for (const p of pids) {
    try {
      const stat = readFileSync(`/proc/${p}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      out.set(p, Number(f[11]) + Number(f[12]));
    } catch {
      /* gone */
    }
  }
  return out;
}

/** CPU of the given processes and of the display server over `seconds`, in % of one core. */
export async function cpuOver(pids, xPid, seconds) {
  const a = cpuTicks([...pids, xPid]);
  await sleep(seconds * 1000);
  const b = cpuTicks([...pids, xPid]);
  let used = 0;
  for (const p of pids) if (a.has(p) && b.has(p)) used += b.get(p) - a.get(p);
  const x = (b.get(xPid) ?? 0) - (a.get(xPid) ?? 0);
  return { cpu: (used / TICK / seconds) * 100, x: (x / TICK / seconds) * 100 };
}

async function waitGone(pids, ms = 5000) {
  const end = Date.now() + ms;
  while (Date.now() < end && pids.some((p) => existsSync(`/proc/${p}`))) await sleep(50);
  for (const p of pids.filter((p) => existsSync(`/proc/${p}`))) {
    try {
      process.kill(p, 'SIGKILL');
    } catch {
      /* gone */
    }
  }
}

// ---- a display, a keyring and the stand-in service ---------------------------------------------

export function startXvfb() {
  return new Promise((ok, fail) => {
    const proc = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'], {
      stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
    });
    let text = '';
    proc.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) ok({ proc, display: `:${text.trim()}` });
    });
    proc.on('exit', (code) => fail(new Error(`Xvfb ended (${code})`)));
  });
}

export async function stopXvfb(x) {
  x.proc.kill();
  await new Promise((r) => (x.proc.exitCode != null || x.proc.signalCode != null ? r() : x.proc.once('exit', r)));
}

/** The stand-in service on a free port, with its state (if it keeps any) in a folder of its own. */
export function startStub() {
  const home = mkdtempSync(join(tmpdir(), 'morvex-bench-service-'));
  const env = { ...process.env, HOME: home };
  for (const [name, dir] of [
    ['XDG_STATE_HOME', 'state'],
    ['XDG_DATA_HOME', 'data'],
    ['XDG_CONFIG_HOME', 'config'],
    ['XDG_CACHE_HOME', 'cache'],
  ]) {
    env[name] = join(home, dir);
    mkdirSync(env[name], { recursive: true, mode: 0o700 });
  }
  return new Promise((ok, fail) => {
    const proc = spawn('node', [join(ROOT, 'tools/service-stub/server.js'), '--port', '0'], {
      stdio: ['ignore', 'pipe', 'inherit'],
      env,
    });
    const lines = createInterface({ input: proc.stdout });
    lines.once('line', (line) => {
      const m = line.match(/listening on (\S+)/);
      if (m) ok({ proc, url: m[1], stop: () => (proc.kill(), rmSync(home, { recursive: true, force: true })) });
      else fail(new Error(`service stub: ${line}`));
    });
    lines.on('line', () => {}); // keep reading the sign-in links it prints
    proc.on('exit', (code) => fail(new Error(`service stub ended (${code})`)));
  });
}

// WebKitWebDriver (and so the program it starts) inside a session bus of its own with a fresh,
// unlocked keyring. The shell notes its process id before it becomes the driver.
const DRIVER_IN_BUS = 'echo "$$" > "$1.tmp" && mv "$1.tmp" "$1" && exec WebKitWebDriver --port="$2"';

/** A driver for one start: its own keyring; `pid` is WebKitWebDriver's, the parent of the program. */
export async function startDriver(env) {
  const port = await freePort();
  const note = join(env.XDG_RUNTIME_DIR, `driver-${port}.pid`);
  // BENCH_STDERR names a file that takes what the program and its web processes print.
  const proc = spawn(join(ROOT, 'scripts', 'with-keyring'), ['bash', '-c', DRIVER_IN_BUS, 'driver', note, String(port)], {
    env,
    stdio: ['ignore', 'ignore', env.BENCH_STDERR ? openSync(env.BENCH_STDERR, 'a') : 'pipe'],
  });
  let said = '';
  proc.stderr?.on('data', (chunk) => (said += chunk));
  const exited = new Promise((done) => proc.once('exit', done));
  const end = Date.now() + 20000;
  while (!existsSync(note)) {
    if (Date.now() > end || proc.exitCode != null) throw new Error(`the driver's keyring did not come up: ${said}`);
    await sleep(20);
  }
  const pid = Number(readFileSync(note, 'utf8'));
  const driver = new Driver(`http://127.0.0.1:${port}`, { kill: () => process.kill(pid) });
  for (;;) {
    try {
      await fetch(`${driver.base}/status`);
      break;
    } catch {
      if (Date.now() > end) throw new Error('WebKitWebDriver did not start');
      await sleep(20);
    }
  }
  driver.pid = pid;
  driver.stopAll = async () => {
    try {
      process.kill(pid);
    } catch {
      /* gone */
    }
    // with-keyring then removes the keyring and its bus ends.
    await Promise.race([exited, sleep(5000)]);
  };
  return driver;
}

/**
 * One start of `binary` under its own display, profile and keyring. Resolves once the session is
 * there (the program has started); `t0` is taken just before the session request.
 */
export async function launch({ binary, args = [], env: extra = {} }, serviceUrl) {
  const home = makeHome();
  const x = await startXvfb();
  const env = { ...home.env, DISPLAY: x.display, MORVEX_SERVICE_URL: serviceUrl, ...extra };
  let driver;
  try {
    driver = await startDriver(env);
    const t0 = Date.now();
    const s = await driver.call('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: ['--automation', ...args] } } },
    });
    return { home, x, driver, env, session: new Session(driver, s.sessionId), t0 };
  } catch (e) {
    await driver?.stopAll();
    await stopXvfb(x);
    rmSync(home.home, { recursive: true, force: true });
    throw e;
  }
}

export async function close(run) {
  const pids = descendants(run.driver.pid);
  await run.session.close();
  await run.driver.stopAll();
  await waitGone(pids);
  await stopXvfb(run.x);
  rmSync(run.home.home, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
}

/** The program's own process and its web process (the one that runs the pages). */
export function programProcesses(run) {
  const below = descendants(run.driver.pid);
  const ui = below.find((p) => /^morvex/.test(commOf(p) ?? ''));
  const web = descendants(ui ?? -1).find((p) => commOf(p) === 'WebKitWebProces');
  return { ui, web, all: below };
}

// ---- the stand-in's users --------------------------------------------------------------------

export const post = (url, path, body, token) =>
  fetch(`${url}${path}`, {
    method: 'POST',
    headers: { 'content-type': 'application/json', ...(token ? { authorization: `Bearer ${token}` } : {}) },
    body: JSON.stringify(body ?? {}),
  }).then((r) => r.json());

export async function linkToken(url, email) {
  await post(url, '/auth/request', { email });
  const outbox = await (await fetch(`${url}/__test/outbox?email=${encodeURIComponent(email)}`)).json();
  return outbox.items.at(-1).token;
}

/** A user past the questionnaire (so the pages stay on /chat); returns a session token and the id. */
export async function makeUser(url, email) {
  const verified = await post(url, '/auth/verify', { token: await linkToken(url, email), deviceId: 'bench' });
  await post(url, '/standards/skip', {}, verified.sessionToken);
  return { token: verified.sessionToken, id: String(verified.user.id) };
}

/** Signs the pages in by a fresh link of `email`, as the link handler would, and waits for /chat. */
export async function signIn(session, url, email) {
  const token = await linkToken(url, email);
  await session.run(`location.assign('/index.html?token=' + encodeURIComponent(arguments[0]));`, [token]);
  await session.waitFor('location.pathname === "/chat" && !!document.querySelector("aside nav")', 20000);
}

// ---- the pages -------------------------------------------------------------------------------

/** Where the page stands: its path and what has the focus. */
export const whereScript = `
  const a = document.activeElement;
  let focus = 'nothing focused';
  if (a && a !== document.body && a !== document.documentElement) {
    const name = a.getAttribute('type') || a.getAttribute('name') || a.getAttribute('role') || '';
    focus = a.tagName.toLowerCase() + (name ? '[' + name + ']' : '') + ' focused';
  }
  return location.pathname + ', ' + focus;`;

export const where = (session) => session.run(whereScript);

export async function find(session, css) {
  const found = await session.call('POST', '/element', { using: 'css selector', value: css });
  if (!found?.[ELEMENT]) throw new Error(`no element ${css}`);
  return found[ELEMENT];
}

/**
 * The display's own input (XTest, through xdotool) to the visible window of process `pid`, as a
 * user's keyboard and mouse; `count` keeps the key presses and clicks sent.
 */
export function displayInput(display, pid) {
  const env = { ...process.env, DISPLAY: display };
  const window = spawnSync('xdotool', ['search', '--onlyvisible', '--pid', String(pid)], { encoding: 'utf8', env })
    .stdout.split('\n')
    .find(Boolean);
  if (!window) throw new Error(`no window of process ${pid} on ${display}`);
  // A Russian designer's keyboard: Cyrillic keys on a second layout, as xdotool finds them there
  // instead of remapping a key for every letter.
  const layout = spawnSync('setxkbmap', ['-layout', 'us,ru'], { encoding: 'utf8', env });
  if (layout.status !== 0) throw new Error(`setxkbmap: ${layout.stderr || layout.error?.message}`);
  const count = { keys: 0, clicks: 0 };
  const xdotool = (...words) => {
    const done = spawnSync('xdotool', words.map(String), { encoding: 'utf8', env });
    if (done.status !== 0) throw new Error(`xdotool ${words.join(' ')}: ${done.stderr}`);
    // Options that take a value: what follows them is not a key.
    const said = words.map(String).filter((w, i, all) => !w.startsWith('-') && !['--delay', '--window', '--repeat'].includes(all[i - 1]));
    if (words[0] === 'type') count.keys += [...said.at(-1)].length;
    else if (words[0] === 'key') count.keys += said.length - 1;
    count.clicks += said.filter((w) => w === 'click').length;
  };
  xdotool('windowfocus', '--sync', window);
  return { window, xdotool, count };
}

/**
 * From now on `session` clicks and types through the display's own input (XTest), as a user's
 * hand arrives, rather than through the driver's simulated input, so that what the program's
 * process keeps is measured for the input a user gives. `pid` is the program's process, whose
 * window takes the input.
 */
export function useDisplayInput(session, run, pid) {
  session.displayInput = displayInput(run.env.DISPLAY, pid);
}

export async function click(session, css) {
  if (!session.displayInput) {
    await session.call('POST', `/element/${await find(session, css)}/click`, {});
    return;
  }
  const at = await session.run(
    `const el = document.querySelector(arguments[0]);
     if (!el) return null;
     el.scrollIntoView({ block: 'center', inline: 'center' });
     const r = el.getBoundingClientRect();
     return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];`,
    [css],
  );
  if (!at) throw new Error(`no element ${css}`);
  const { window, xdotool } = session.displayInput;
  xdotool('mousemove', '--window', window, at[0], at[1], 'click', '1');
}

// Clicks, as the user would, the first element under `scope` among `candidates` (CSS, each
// taken under the scope) for which `matches` (a function body of (el, wanted)) holds.
async function clickFirst(session, scope, candidates, matches, wanted, what) {
  const found = await session.run(
    `const el = [...document.querySelectorAll(arguments[2].map((c) => arguments[0] + ' ' + c).join(', '))]
       .find((el) => ((el, wanted) => { ${matches} })(el, arguments[1]));
     el?.setAttribute('data-bench-click', '1');
     return !!el;`,
    [scope, wanted, candidates],
  );
  if (!found) throw new Error(`no ${what} "${wanted}" in ${scope}`);
  await click(session, '[data-bench-click]');
  await session.run('document.querySelector("[data-bench-click]")?.removeAttribute("data-bench-click");');
}

/** Clicks the button or link whose visible text includes `text`, inside `scope`. */
export const clickText = (session, text, scope = 'body') =>
  clickFirst(session, scope, ['button', 'a', '[role=menuitem]'], 'return el.textContent.includes(wanted);', text, 'button');

/** Clicks the control whose accessible name (aria-label or title) is `label`, inside `scope`. */
export const clickLabel = (session, label, scope = 'body') =>
  clickFirst(
    session,
    scope,
    ['[aria-label]', '[title]'],
    "return (el.getAttribute('aria-label') ?? el.getAttribute('title')) === wanted;",
    label,
    'control',
  );

/** Types over what the field holds, as a user selecting it all would. */
export async function typeOver(session, css, text) {
  if (session.displayInput) {
    // Checked as a user reads what they typed: on a busy display keys can go missing, or the click
    // that should focus the field land beside it while the page still settles.
    const typed = `document.querySelector(${JSON.stringify(css)})?.value === ${JSON.stringify(text)}`;
    for (let attempt = 1; ; attempt++) {
      await click(session, css);
      const { xdotool } = session.displayInput;
      xdotool('key', '--clearmodifiers', 'ctrl+a', 'BackSpace');
      xdotool('type', '--delay', '5', text);
      try {
        await session.waitFor(typed, 5000);
        return;
      } catch {
        if (attempt < 3) continue;
        const held = await session.run(`return document.querySelector(arguments[0])?.value;`, [css]);
        throw new Error(`typed ${JSON.stringify(text)} into ${css}, which holds ${JSON.stringify(held)}`);
      }
    }
  }
  const el = await find(session, css);
  await session.call('POST', `/element/${el}/value`, { text: '\uE009a\uE000\uE003' });
  await session.call('POST', `/element/${el}/value`, { text });
}

/** Resolves once `check()` gives a truthy value, polling every `every` ms. */
export async function until(what, check, ms = 30000, every = 100) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await check();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(every);
  }
}

/** True once an exported file is whole: a PDF with its end marker, a ZIP (XLSX) with its directory end. */
export function fileWhole(path, kind) {
  let bytes;
  try {
    bytes = readFileSync(path);
  } catch {
    return false;
  }
  if (bytes.length === 0) return false;
  const tail = bytes.subarray(Math.max(0, bytes.length - 1024));
  if (kind === 'pdf') return bytes.subarray(0, 5).toString('latin1') === '%PDF-' && tail.includes('%%EOF');
  if (kind === 'xlsx') return bytes.subarray(0, 2).toString('latin1') === 'PK' && tail.includes(Buffer.from([0x50, 0x4b, 0x05, 0x06]));
  return true;
}

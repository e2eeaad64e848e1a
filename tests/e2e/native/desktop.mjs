// The desktop around the program, as the flows see it: its processes, its X windows (found by
// the process that made them), keys typed into a window, and the whole screen as a picture.
import { spawnSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { inflateSync } from 'node:zlib';
import { ROOT, sleep } from './webdriver.mjs';

/** Process ids below `root` whose name starts with `name`. */
export function descendants(root, name) {
  const parent = new Map();
  const comm = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const close = stat.lastIndexOf(')');
      comm.set(Number(entry), stat.slice(stat.indexOf('(') + 1, close));
      parent.set(Number(entry), Number(stat.slice(close + 2).split(' ')[1]));
    } catch {
      /* gone meanwhile */
    }
  }
  const below = (pid) => {
    for (let p = parent.get(pid); p; p = parent.get(p)) if (p === root) return true;
    return false;
  };
  return [...comm].filter(([pid, c]) => c.startsWith(name) && below(pid)).map(([pid]) => pid);
}

/**
 * The one web process below `root` other than `not`, once it has had time to load the pages (one
 * killed while it is still being launched takes WebKit's launcher down with it).
 */
export async function webProcess(root, not = []) {
  for (let i = 0; i < 150; i++) {
    const found = descendants(root, 'WebKitWebProces').filter((p) => !not.includes(p));
    if (found.length === 1) {
      await sleep(2000);
      return found[0];
    }
    await sleep(100);
  }
  throw new Error('no single web process of the program found');
}

/** The program's process below `root` (a WebDriver, a launcher script). */
export async function programBelow(root) {
  for (let i = 0; i < 100; i++) {
    const [pid] = descendants(root, 'morvex').filter((p) => readFileSync(`/proc/${p}/comm`, 'utf8').trim() === 'morvex');
    if (pid) return pid;
    await sleep(100);
  }
  throw new Error('the program is not running');
}

function xprop(id, ...props) {
  return spawnSync('xprop', ['-id', id, ...props], { encoding: 'utf8' }).stdout;
}

/** The shown X windows of process `pid`: id, title and whether the window is a dialog. */
export function windowsOf(pid) {
  const ids = spawnSync('xdotool', ['search', '--onlyvisible', '--pid', String(pid)], { encoding: 'utf8' })
    .stdout.split('\n')
    .filter(Boolean);
  return ids.map((id) => {
    const props = xprop(id, 'WM_NAME', '_NET_WM_WINDOW_TYPE');
    const title = /WM_NAME\([^)]*\) = "(.*)"/.exec(props);
    return { id, title: title ? title[1] : '', dialog: props.includes('_NET_WM_WINDOW_TYPE_DIALOG') };
  });
}

/** Waits for a shown dialog window of process `pid` (other than those in `seen`) and returns it. */
export async function dialogOf(pid, seen = [], ms = 20000) {
  for (const end = Date.now() + ms; Date.now() < end; await sleep(100)) {
    const found = windowsOf(pid).find((w) => w.dialog && !seen.includes(w.id));
    if (found) {
      await sleep(500); // drawn and ready for keys
      return found;
    }
  }
  throw new Error(`no dialog of process ${pid}; its windows: ${JSON.stringify(windowsOf(pid))}`);
}

/** Gives window `id` the keyboard, then presses `keys` (xdotool names, such as "Return", "ctrl+a"). */
export function pressKeys(id, ...keys) {
  spawnSync('xdotool', ['windowfocus', '--sync', id]);
  spawnSync('xdotool', ['key', '--clearmodifiers', ...keys]);
}

/** Types `text` into the window that has the keyboard. */
export function typeText(text) {
  spawnSync('xdotool', ['type', '--delay', '20', text]);
}

/** Asks window `id` to close, as a window manager does. */
export function closeWindow(id) {
  spawnSync('python3', [join(ROOT, 'tests/e2e/native/close_window.py'), id]);
}

/** What the X screen shows, or window `id` of it, as a PNG file at `path`. */
export function screenshotScreen(path, id) {
  const args = [join(ROOT, 'tests/e2e/native/x_screenshot.py'), path, ...(id ? [id] : [])];
  const r = spawnSync('python3', args, { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`screenshot: ${r.stderr}`);
}

// The pixels of a PNG that screenshotScreen wrote (RGB, rows unfiltered).
function pixels(path) {
  const png = readFileSync(path);
  const width = png.readUInt32BE(16);
  const height = png.readUInt32BE(20);
  const parts = [];
  for (let at = 8; at < png.length; ) {
    const length = png.readUInt32BE(at);
    if (png.toString('latin1', at + 4, at + 8) === 'IDAT') parts.push(png.subarray(at + 8, at + 8 + length));
    at += 12 + length;
  }
  return { width, height, rows: inflateSync(Buffer.concat(parts)) };
}

/** The share of pixels (0 to 1) that differ between two screenshots of the same size. */
export function pixelsChanged(a, b) {
  const x = pixels(a);
  const y = pixels(b);
  if (x.width !== y.width || x.height !== y.height) return 1;
  let changed = 0;
  const stride = 1 + x.width * 3;
  for (let row = 0; row < x.height; row++)
    for (let i = row * stride + 1; i < (row + 1) * stride; i += 3)
      if (x.rows[i] !== y.rows[i] || x.rows[i + 1] !== y.rows[i + 1] || x.rows[i + 2] !== y.rows[i + 2]) changed++;
  return changed / (x.width * x.height);
}

// The stand-in's records on disk: one JSON file, replaced whole (a temporary file beside it, then a
// rename), so a reader, a second stand-in or a crash mid-write finds the old file or the new one,
// never part of one. The file holds session records: only its owner may read it.
import { chmodSync, closeSync, fsyncSync, mkdirSync, openSync, readFileSync, renameSync, rmSync, statSync, writeSync } from 'node:fs';
import { randomBytes } from 'node:crypto';
import { basename, dirname, join } from 'node:path';

// What is on disk: { text } when a file was read, { missing } when there is none, or
// { problem } when one is there but cannot be read (it is then moved aside, never overwritten).
export function readStateFile(path) {
  let text;
  try {
    text = readFileSync(path, 'utf8');
  } catch (err) {
    if (err.code === 'ENOENT') return { missing: true };
    return { problem: err.message };
  }
  try {
    if ((statSync(path).mode & 0o077) !== 0) chmodSync(path, 0o600);
  } catch {
    /* the next write makes it private anyway */
  }
  return { text };
}

// Keeps an unreadable file for a look later instead of overwriting it with an empty state.
export function moveAside(path) {
  const aside = `${path}.corrupt`;
  try {
    renameSync(path, aside);
    return aside;
  } catch {
    return null;
  }
}

export function writeStateFile(path, text) {
  const dir = dirname(path);
  mkdirSync(dir, { recursive: true, mode: 0o700 });
  const temp = join(dir, `.${basename(path)}.${process.pid}.${randomBytes(6).toString('hex')}.tmp`);
  const fd = openSync(temp, 'wx', 0o600);
  try {
    writeSync(fd, text);
    fsyncSync(fd);
  } catch (err) {
    closeSync(fd);
    rmSync(temp, { force: true });
    throw err;
  }
  closeSync(fd);
  try {
    renameSync(temp, path);
  } catch (err) {
    rmSync(temp, { force: true });
    throw err;
  }
}

// Writes the state some time after a change rather than at every request; `flush` writes at once
// (at shutdown). A write that would not change the file is skipped. Problems are said once each.
export function createStateSaver(path, snapshot, { delayMs = 100, warn }) {
  let timer = null;
  let written = null;
  let failing = false;
  const save = () => {
    timer = null;
    const text = JSON.stringify(snapshot());
    if (text === written) return;
    try {
      writeStateFile(path, text);
      written = text;
      failing = false;
    } catch (err) {
      if (!failing) warn(`cannot write the state file ${path}: ${err.message}; changes are kept in memory only`);
      failing = true;
    }
  };
  return {
    // The text now on disk, so an unchanged state is not written again after loading.
    loaded(text) {
      written = text;
    },
    changed() {
      if (!timer) timer = setTimeout(save, delayMs);
    },
    flush() {
      if (timer) clearTimeout(timer);
      save();
    },
  };
}

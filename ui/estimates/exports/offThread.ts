// Export files are built in a worker; the page only sends the estimate and gets the file's bytes
// back, already in base64 as the program takes them, so a large estimate does not hold up the
// window. The estimate goes over in parts, a few hundred lines a task: copying thousands of lines
// at once would hold the page as long as a frame or two. While an estimate is open the worker is
// kept, with the PDF builder and its fonts loaded ahead, so an export does not wait for them.
// Where no worker can be started the page builds the files itself.
import type { Base64Bytes } from '../../src/bridge';
import type { BoqHardware, BoqPanel, BoqProjectDetails } from '../records';
import { buildBytes } from './build';
import type { ExportFormat } from './common';

/** What the page posts: the lines in parts, then the rest of the estimate, which starts the build. */
export type BuildMessage =
  | { id: number; panels: BoqPanel[] }
  | { id: number; hardware: BoqHardware[] }
  | { id: number; format: ExportFormat; details: BoqProjectDetails; now: number }
  | { id: number; prepare: true };

type BuildRequest = { id: number; format: ExportFormat; details: BoqProjectDetails; now: number };

// Lines copied to the worker in one task (a few milliseconds of the page's thread).
const LINES_PER_PART = 400;

/** The file in base64, as the text's ASCII bytes; or the builder's error text. */
export type BuildReply = { id: number; base64: Uint8Array } | { id: number; error: string };

/** A built file: its bytes, or (from the worker) the same bytes in base64. */
export type BuiltFile = Uint8Array | Base64Bytes;

interface Pending {
  resolve: (file: BuiltFile) => void;
  reject: (error: unknown) => void;
  request: BuildRequest;
}

let worker: Worker | null = null;
let users = 0;
let nextId = 1;
const pending = new Map<number, Pending>();

function buildOnPage({ format, details, now }: Pending['request']): Promise<Uint8Array> {
  return buildBytes(format, details, new Date(now));
}

function end(): void {
  worker?.terminate();
  worker = null;
}

function startWorker(): Worker | null {
  if (worker || typeof Worker === 'undefined') return worker;
  try {
    worker = new Worker(new URL('./builder.worker.ts', import.meta.url), { type: 'module' });
  } catch (err) {
    console.warn('Export worker not started, building on the page:', err);
    return null;
  }
  worker.onmessage = (event: MessageEvent<BuildReply>) => {
    const reply = event.data;
    const job = pending.get(reply.id);
    if (!job) return;
    pending.delete(reply.id);
    if ('base64' in reply) job.resolve({ base64: new TextDecoder().decode(reply.base64) });
    else job.reject(reply.error);
    if (users === 0 && pending.size === 0) end();
  };
  worker.onerror = (event) => {
    // A worker that could not load its script builds nothing; the page builds the files instead.
    console.warn('Export worker failed, building on the page:', event.message);
    event.preventDefault();
    end();
    const jobs = [...pending.values()];
    pending.clear();
    for (const job of jobs) buildOnPage(job.request).then(job.resolve, job.reject);
  };
  return worker;
}

/**
 * Starts the worker and has it load the PDF builder while the estimate is on the screen; the
 * returned function lets it go (it ends once no one holds it and no file is being built).
 */
export function holdExportWorker(): () => void {
  users++;
  startWorker()?.postMessage({ id: nextId++, prepare: true } satisfies BuildMessage);
  let held = true;
  return () => {
    if (!held) return;
    held = false;
    users--;
    if (users === 0 && pending.size === 0) end();
  };
}

const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/** The lines in parts, each in a task of its own, then the estimate without them. */
async function send(w: Worker, { id, format, details, now }: BuildRequest): Promise<void> {
  const { panels, hardware } = details;
  for (let at = 0; at < panels.length; at += LINES_PER_PART) {
    w.postMessage({ id, panels: panels.slice(at, at + LINES_PER_PART) } satisfies BuildMessage);
    await nextTask();
  }
  for (let at = 0; at < hardware.length; at += LINES_PER_PART) {
    w.postMessage({ id, hardware: hardware.slice(at, at + LINES_PER_PART) } satisfies BuildMessage);
    await nextTask();
  }
  // Its members as received, in their order; the worker puts the lines back in their places.
  const rest = { ...details, panels: [], hardware: [] };
  w.postMessage({ id, format, details: rest, now } satisfies BuildMessage);
}

/** The file's bytes; rejects with the builder's error text. */
export function buildFile(format: ExportFormat, details: BoqProjectDetails): Promise<BuiltFile> {
  const request = { id: nextId++, format, details, now: Date.now() };
  const w = startWorker();
  if (!w) return buildOnPage(request);
  return new Promise<BuiltFile>((resolve, reject) => {
    pending.set(request.id, { resolve, reject, request });
    // A worker that fails meanwhile has the page build the file from the request kept here.
    void send(w, request);
  });
}

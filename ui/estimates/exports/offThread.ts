// Export files are built in a worker; the page only sends the estimate and gets the file's bytes
// back, already in base64 as the program takes them, so a large estimate does not hold up the
// window. While an estimate is open the worker is
// kept, with the PDF builder and its fonts loaded ahead, so an export does not wait for them.
// Where no worker can be started the page builds the files itself.
import type { Base64Bytes } from '../../src/bridge';
import type { BoqProjectDetails } from '../records';
import { buildBytes } from './build';
import type { ExportFormat } from './common';

export type BuildRequest =
  | { id: number; format: ExportFormat; details: BoqProjectDetails; now: number }
  | { id: number; prepare: true };

export type BuildReply = { id: number; base64: string } | { id: number; error: string };

/** A built file: its bytes, or (from the worker) the same bytes in base64. */
export type BuiltFile = Uint8Array | Base64Bytes;

interface Pending {
  resolve: (file: BuiltFile) => void;
  reject: (error: unknown) => void;
  request: Extract<BuildRequest, { format: ExportFormat }>;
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
    if ('base64' in reply) job.resolve({ base64: reply.base64 });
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
  startWorker()?.postMessage({ id: nextId++, prepare: true } satisfies BuildRequest);
  let held = true;
  return () => {
    if (!held) return;
    held = false;
    users--;
    if (users === 0 && pending.size === 0) end();
  };
}

/** The file's bytes; rejects with the builder's error text. */
export function buildFile(format: ExportFormat, details: BoqProjectDetails): Promise<BuiltFile> {
  const request = { id: nextId++, format, details, now: Date.now() };
  const w = startWorker();
  if (!w) return buildOnPage(request);
  return new Promise<BuiltFile>((resolve, reject) => {
    pending.set(request.id, { resolve, reject, request });
    w.postMessage(request satisfies BuildRequest);
  });
}

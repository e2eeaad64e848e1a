// Export files are built in a worker; the page only sends the estimate and gets the file's bytes
// back, so a large estimate does not hold up the window. Where no worker can be started the page
// builds them itself.
import type { BoqProjectDetails } from '../records';
import { buildBytes } from './build';
import type { ExportFormat } from './common';

export interface BuildRequest {
  format: ExportFormat;
  details: BoqProjectDetails;
  /** The moment of the export, for the dates the file shows. */
  now: number;
}

export type BuildReply = { bytes: Uint8Array } | { error: string };

function startWorker(): Worker | null {
  if (typeof Worker === 'undefined') return null;
  try {
    return new Worker(new URL('./builder.worker.ts', import.meta.url), { type: 'module' });
  } catch (err) {
    console.warn('Export worker not started, building on the page:', err);
    return null;
  }
}

function buildOnPage({ format, details, now }: BuildRequest): Promise<Uint8Array> {
  return buildBytes(format, details, new Date(now));
}

/** The file's bytes; rejects with the builder's error text. One worker per export, ended after it. */
export function buildFile(format: ExportFormat, details: BoqProjectDetails): Promise<Uint8Array> {
  const request: BuildRequest = { format, details, now: Date.now() };
  const worker = startWorker();
  if (!worker) return buildOnPage(request);
  return new Promise<Uint8Array>((resolve, reject) => {
    worker.onmessage = (event: MessageEvent<BuildReply>) => {
      worker.terminate();
      const reply = event.data;
      if ('bytes' in reply) resolve(reply.bytes);
      else reject(reply.error);
    };
    worker.onerror = (event) => {
      worker.terminate();
      // A worker that could not load its script builds nothing; the page builds the file instead.
      console.warn('Export worker failed, building on the page:', event.message);
      event.preventDefault();
      buildOnPage(request).then(resolve, reject);
    };
    worker.postMessage(request);
  });
}

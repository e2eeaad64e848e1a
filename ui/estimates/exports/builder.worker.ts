// Builds export files away from the page's thread, so the window stays responsive while a large
// estimate is exported.
import { toBase64Ascii } from '../../src/bridge/base64';
import { buildBytes } from './build';
import type { BoqHardware, BoqPanel } from '../records';
import type { BuildMessage, BuildReply } from './offThread';

const scope = self as unknown as Worker;

// The lines of each export being sent, until the rest of its estimate comes.
const lines = new Map<number, { panels: BoqPanel[]; hardware: BoqHardware[] }>();

function linesOf(id: number) {
  let held = lines.get(id);
  if (!held) lines.set(id, (held = { panels: [], hardware: [] }));
  return held;
}

scope.onmessage = async (event: MessageEvent<BuildMessage>) => {
  const message = event.data;
  if ('prepare' in message) {
    // The PDF builder and its fonts, loaded ahead of the first export; a failure shows then.
    const { loadPdfFonts } = await import('./pdf');
    await loadPdfFonts().catch(() => undefined);
    return;
  }
  if ('panels' in message) {
    linesOf(message.id).panels.push(...message.panels);
    return;
  }
  if ('hardware' in message) {
    linesOf(message.id).hardware.push(...message.hardware);
    return;
  }
  const { id, format, now } = message;
  const details = { ...message.details, ...linesOf(id) };
  lines.delete(id);
  try {
    // Encoded here too: base64 is how the program takes a file, and encoding megabytes on the
    // page's thread would hold the window. It goes over as bytes, handed over rather than copied:
    // a text received from a worker stays in the web process until the page's collector runs,
    // which little else on the page brings about, while bytes are counted and freed in time.
    const base64 = toBase64Ascii(await buildBytes(format, details, new Date(now)));
    scope.postMessage({ id, base64 } satisfies BuildReply, [base64.buffer]);
  } catch (err) {
    scope.postMessage({ id, error: err instanceof Error ? err.message : String(err) } satisfies BuildReply);
  }
};

// Builds export files away from the page's thread, so the window stays responsive while a large
// estimate is exported.
import { toBase64 } from '../../src/bridge/base64';
import { buildBytes } from './build';
import type { BuildReply, BuildRequest } from './offThread';

const scope = self as unknown as Worker;

scope.onmessage = async (event: MessageEvent<BuildRequest>) => {
  const request = event.data;
  if ('prepare' in request) {
    // The PDF builder and its fonts, loaded ahead of the first export; a failure shows then.
    const { loadPdfFonts } = await import('./pdf');
    await loadPdfFonts().catch(() => undefined);
    return;
  }
  const { id, format, details, now } = request;
  try {
    // Encoded here too: base64 is how the program takes a file, and encoding megabytes on the
    // page's thread would hold the window.
    const base64 = toBase64(await buildBytes(format, details, new Date(now)));
    scope.postMessage({ id, base64 } satisfies BuildReply);
  } catch (err) {
    scope.postMessage({ id, error: err instanceof Error ? err.message : String(err) } satisfies BuildReply);
  }
};

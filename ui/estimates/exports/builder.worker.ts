// Builds export files away from the page's thread, so the window stays responsive while a large
// estimate is exported.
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
    const bytes = await buildBytes(format, details, new Date(now));
    scope.postMessage({ id, bytes } satisfies BuildReply, [bytes.buffer]);
  } catch (err) {
    scope.postMessage({ id, error: err instanceof Error ? err.message : String(err) } satisfies BuildReply);
  }
};

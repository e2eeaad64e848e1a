// Builds export files away from the page's thread, so the window stays responsive while a large
// estimate is exported.
import { buildBytes } from './build';
import type { BuildReply, BuildRequest } from './offThread';

self.onmessage = async (event: MessageEvent<BuildRequest>) => {
  const { format, details, now } = event.data;
  const scope = self as unknown as Worker;
  try {
    const bytes = await buildBytes(format, details, new Date(now));
    scope.postMessage({ bytes } satisfies BuildReply, [bytes.buffer]);
  } catch (err) {
    scope.postMessage({ error: err instanceof Error ? err.message : String(err) } satisfies BuildReply);
  }
};

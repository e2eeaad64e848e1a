/**
 * The text of a failure: its `message` when it carries one (an empty one included), else the
 * fallback. Native commands reject with a bare string, which has no message.
 */
export function failureMessage(err: unknown, fallback: string): string {
  if (err !== null && typeof err === 'object' && 'message' in err) {
    const m = (err as { message?: unknown }).message;
    if (m !== undefined && m !== null) return String(m);
  }
  return fallback;
}

// What the user is told: the text of a failure, message boxes and confirmations. Native commands
// reject with a bare string; the service client and the page's own code with errors.
import { dialog, isInsideApp } from './bridge';

/** The message a failure carries as text, when it carries one. */
function messageOf(err: unknown): string | undefined {
  if (err === null || typeof err !== 'object' || !('message' in err)) return undefined;
  const message = (err as { message?: unknown }).message;
  return typeof message === 'string' ? message : undefined;
}

/** A failure as text: a native rejection as it is, else the failure's message, else its text form. */
export function failureText(err: unknown): string {
  return messageOf(err) ?? String(err);
}

/** As failureText, with the fallback in place of a failure that is neither text nor carries a message. */
export function failureTextOr(err: unknown, fallback: string): string {
  if (typeof err === 'string') return err;
  return messageOf(err) ?? fallback;
}

/**
 * The message a failure carries, an empty one included, else the fallback. A native rejection (a bare
 * string) carries none: where its text means nothing to the user, the screen's own text stands in.
 */
export function messageOr(err: unknown, fallback: string): string {
  if (err !== null && typeof err === 'object' && 'message' in err) {
    const message = (err as { message?: unknown }).message;
    if (message !== undefined && message !== null) return String(message);
  }
  return fallback;
}

/** The failure's message when it is not empty, else the fallback. */
export function nonEmptyMessageOr(err: unknown, fallback: string): string {
  return messageOf(err) || fallback;
}

/**
 * A message box. Resolves once it is closed, so a caller that awaits it shows a second box only after
 * the first; a caller that need not wait leaves it running.
 */
export async function tell(text: string): Promise<void> {
  if (isInsideApp()) await dialog.message(text).catch(() => undefined);
  else window.alert(text);
}

/**
 * A yes/no question before a destructive action; true for yes. The program's confirmation answers
 * later, so it is always awaited.
 */
export async function ask(text: string): Promise<boolean> {
  return Boolean(await Promise.resolve(window.confirm(text)));
}

// What the user is told: the text of a failure, message boxes and confirmations. Native commands
// reject with a bare string; the service client and the page's own code with errors.
import { dialog, isInsideApp } from './bridge';

/** The message a failure carries as text, when it carries one. */
function messageOf(err: unknown): string | undefined {
  if (err === null || typeof err !== 'object' || !('message' in err)) return undefined;
  const message = (err as { message?: unknown }).message;
  return typeof message === 'string' ? message : undefined;
}

/** What the service clients say when the service itself has no text for it. */
export const replyTexts = {
  unreachable: 'Нет связи с сервисом. Проверьте подключение к интернету и попробуйте ещё раз.',
  timedOut: 'Сервис не ответил вовремя. Попробуйте ещё раз.',
  unreadable: 'Сервис прислал ответ, который не удалось прочитать.',
  tooLarge: (limit: string) => `Ответ сервиса слишком большой (больше ${limit}), он не принят.`,
  failed: (status: number) => `Сервис ответил ошибкой (HTTP ${status}).`,
};

// The native side's texts that can reach a screen, in the words a user reads. The native side keeps
// its own texts (its callers and logs rely on them); only what is shown is put in Russian here.
const NATIVE_TEXTS: [RegExp, (m: RegExpMatchArray) => string][] = [
  [
    /^Failed to find (\S+) directory$|^(\S+?)(?:\.db)? not found\. Searched in |^Failed to get (?:executable path|parent directory)$/,
    (m) => `Не найдены данные программы${m[1] || m[2] ? ` («${m[1] || m[2]}»)` : ''}. Переустановите MORVEX.`,
  ],
  [/^Failed to open (?:BOQ )?database at (.*)$/s, (m) => `Не удалось открыть базу данных программы: ${m[1]}.`],
  [
    /^invalid args (?:`[^`]*` )?for command `([^`]*)`/,
    (m) => `Внутренняя ошибка программы: команда «${m[1]}» получила неверные данные.`,
  ],
  [/^Command (\S+) not (?:found|allowed by ACL)$/, (m) => `Внутренняя ошибка программы: команда «${m[1]}» недоступна.`],
];

/** A native failure text as a screen shows it: a known technical one in Russian, any other as it is. */
export function nativeFailureText(text: string): string {
  for (const [pattern, say] of NATIVE_TEXTS) {
    const m = text.match(pattern);
    if (m) return say(m);
  }
  return text;
}

/** A failure as text: a native rejection as the user reads it, else the failure's message, else its text form. */
export function failureText(err: unknown): string {
  if (typeof err === 'string') return nativeFailureText(err);
  return messageOf(err) ?? String(err);
}

/** As failureText, with the fallback in place of a failure that is neither text nor carries a message. */
export function failureTextOr(err: unknown, fallback: string): string {
  if (typeof err === 'string') return nativeFailureText(err);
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

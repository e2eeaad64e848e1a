// Dates of the estimate store. SQLite's datetime('now') writes UTC as "YYYY-MM-DD HH:MM:SS"
// with no zone, so a stored text is read as UTC and shown in the user's local time.

const STORE_FORM = /^(\d{4})-(\d{2})-(\d{2})(?:[ T](\d{2}):(\d{2})(?::(\d{2})(?:\.\d+)?)?)?$/;

function two(n: number): string {
  return String(n).padStart(2, '0');
}

/** The moment a stored date text names, or null when it is absent or not in a known form. */
export function parseStoreDate(text: string | null | undefined): Date | null {
  if (typeof text !== 'string') return null;
  const trimmed = text.trim();
  if (trimmed === '') return null;
  const m = STORE_FORM.exec(trimmed);
  if (m) {
    const [, y, mo, d, h = '0', mi = '0', s = '0'] = m;
    const date = new Date(Date.UTC(+y, +mo - 1, +d, +h, +mi, +s));
    // Date.UTC rolls 31 February over into March; such a text names no real day.
    const real = date.getUTCMonth() === +mo - 1 && date.getUTCDate() === +d && +h < 24 && +mi < 60 && +s < 60;
    return real ? date : null;
  }
  // A text that carries its own zone (ISO 8601 with Z or an offset) is taken as it says.
  if (/T.*(Z|[+-]\d{2}:?\d{2})$/.test(trimmed)) {
    const date = new Date(trimmed);
    return Number.isNaN(date.getTime()) ? null : date;
  }
  return null;
}

/** DD.MM.YYYY in local time (the ru-RU date form). */
export function formatRuDate(date: Date): string {
  return `${two(date.getDate())}.${two(date.getMonth() + 1)}.${date.getFullYear()}`;
}

/** DD.MM.YYYY, HH:MM:SS in local time (the ru-RU date and time form). */
export function formatRuDateTime(date: Date): string {
  return `${formatRuDate(date)}, ${two(date.getHours())}:${two(date.getMinutes())}:${two(date.getSeconds())}`;
}

/**
 * A stored date as the local date DD.MM.YYYY. An absent or empty text gives the date of
 * `now`; a text in no known form is shown as it is rather than as a wrong date.
 */
export function formatStoreDate(text: string | null | undefined, now: Date = new Date()): string {
  if (text == null || text === '') return formatRuDate(now);
  const date = parseStoreDate(text);
  return date ? formatRuDate(date) : text;
}

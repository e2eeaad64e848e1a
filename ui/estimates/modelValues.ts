// How the estimate rules read the loosely typed members of a model.

/** Present and none of null, false, 0, not-a-number or an empty text. */
export function isSet(value: unknown): boolean {
  if (value === undefined || value === null || value === false || value === 0 || value === '') return false;
  return !(typeof value === 'number' && Number.isNaN(value));
}

const DECIMAL = /^[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?$/;

/** A number as it is, a text holding one decimal number as that number, an empty text as 0, else NaN. */
export function readNumber(value: unknown): number {
  if (typeof value === 'number') return value;
  if (typeof value === 'string') {
    const t = value.trim();
    if (t === '') return value === '' ? 0 : NaN;
    return DECIMAL.test(t) ? Number(t) : NaN;
  }
  return NaN;
}

/** The member read as a number; 0 or not-a-number gives the default. */
export function numberOr(value: unknown, fallback: number): number {
  const n = readNumber(value);
  return n === 0 || Number.isNaN(n) ? fallback : n;
}

/** The first of the values that is set, or undefined. */
export function firstSet(...values: unknown[]): unknown {
  return values.find(isSet);
}

/** A plain object (not null, not a list), so its members can be read. */
export function asObject(value: unknown): Record<string, unknown> | undefined {
  return value !== null && typeof value === 'object' && !Array.isArray(value)
    ? (value as Record<string, unknown>)
    : undefined;
}

/** A name as text: a text as it is, a number or true as its text form; anything else gives none. */
export function asName(value: unknown): string | undefined {
  if (typeof value === 'string') return value;
  if (typeof value === 'number' || typeof value === 'boolean' || typeof value === 'bigint') return String(value);
  return undefined;
}

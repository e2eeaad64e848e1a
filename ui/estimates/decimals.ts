// Decimal reading and rounding shared by the editor and the exports.

// A double holds 15 significant decimal digits of what was typed or stored; the digits past that
// are binary noise (750 × 291 mm is 0.21825 m², stored as 0.218249999…).
const SIGNIFICANT = 15;

/**
 * The number with `digits` decimals, rounded on its decimal value with halves away from zero
 * (0.21825 → "0.2183", -0.0005 → "-0.001"); a result of zero carries no sign.
 */
export function decimalFixed(n: number, digits: number): string {
  if (!Number.isFinite(n)) return (0).toFixed(digits);
  const [mantissa, exponent = '0'] = Math.abs(n).toPrecision(SIGNIFICANT).split('e');
  const [whole, fraction = ''] = mantissa.split('.');
  let all = whole + fraction;
  let point = whole.length + Number(exponent);
  if (point < 0) {
    all = '0'.repeat(-point) + all;
    point = 0;
  }
  const keep = point + digits;
  all = all.padEnd(keep + 1, '0');
  let kept = BigInt(all.slice(0, keep) || '0');
  if (all.charCodeAt(keep) >= 53 /* '5' */) kept += 1n;
  const text = kept.toString().padStart(digits + 1, '0');
  const body = digits > 0 ? `${text.slice(0, -digits)}.${text.slice(-digits)}` : text;
  return n < 0 && kept !== 0n ? `-${body}` : body;
}

/** What a number field holds: a number, nothing, or text that is not a number. */
export type FieldNumber = number | 'empty' | 'wrong';

const DECIMAL = /^[+-]?(\d+([.,]\d*)?|[.,]\d+)([eE][+-]?\d+)?$/;

/** A typed number; a decimal comma reads as a decimal point, whatever the system's language. */
export function readDecimal(text: string): FieldNumber {
  const t = text.trim();
  if (t === '') return 'empty';
  if (!DECIMAL.test(t)) return 'wrong';
  const n = Number(t.replace(',', '.'));
  return Number.isFinite(n) ? n : 'wrong';
}

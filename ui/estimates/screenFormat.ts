// Number forms of the estimate screens. The store keeps amounts unrounded; rounding happens here.
import { decimalFixed } from './decimals';

const NO_BREAK_SPACE = '\u00a0';

/** Whole number, halves away from zero. */
export function roundHalfAway(n: number): number {
  const r = Math.sign(n) * Math.round(Math.abs(n));
  return r === 0 ? 0 : r; // no "-0"
}

function finite(n: number | null | undefined): n is number {
  return typeof n === 'number' && Number.isFinite(n);
}

/** A table cell's amount: whole, no grouping, no sign (850.5 → "851"); "—" when there is none. */
export function cellAmount(n: number | null | undefined): string {
  return finite(n) ? String(roundHalfAway(n)) : '—';
}

/** Groups of three digits with no-break spaces, as ru-RU writes them, whatever the engine's locale data. */
function groupDigits(whole: number): string {
  const digits = String(Math.abs(whole));
  const groups: string[] = [];
  for (let end = digits.length; end > 0; end -= 3) groups.unshift(digits.slice(Math.max(0, end - 3), end));
  return (whole < 0 ? '-' : '') + groups.join(NO_BREAK_SPACE);
}

/** A money total: whole roubles in the ru-RU form and " ₽" (1234567.5 → "1 234 568 ₽"). */
export function moneyAmount(n: number | null | undefined): string {
  return finite(n) ? `${groupDigits(roundHalfAway(n))} ₽` : '— ₽';
}

/** An area with exactly three decimals, halves away from zero (0.5 → "0.500", 0.0625 → "0.063"). */
export function areaText(n: number): string {
  return decimalFixed(finite(n) ? n : 0, 3);
}

/** A number in its shortest form (600, 300.5, 12.5). */
export function shortNumber(n: number | null | undefined): string {
  return finite(n) ? String(n) : '';
}

import type { Standards } from '../src/types';
import { summaryTexts as t } from './texts';

/** One row of the summary: its label and value; null when the text leaves it to the global default. */
export interface SummaryRow {
  label: string;
  value: string | null;
}

const isSet = (v: unknown): v is string => typeof v === 'string' && v !== '';
const textOrNull = (v: unknown): string | null => (typeof v === 'string' ? v : null);

/** The five rows both the standards screen and the onboarding review show. */
export function summaryRows(s: Standards): SummaryRow[] {
  const back = s.back_panel ?? { material: null, mount: null };
  const plinth = s.plinth ?? { type: null, height: null };
  const backValue = isSet(back.material)
    ? back.material + (isSet(back.mount) ? ` (${back.mount})` : '')
    : null;
  const height = plinth.height;
  const plinthValue = isSet(plinth.type)
    ? plinth.type + (height !== null && height !== undefined && height !== 0 ? `, ${height}${t.mm}` : '')
    : null;
  return [
    { label: t.carcass, value: textOrNull(s.carcass_material) },
    { label: t.fastener, value: textOrNull(s.fastener) },
    { label: t.backPanel, value: backValue },
    { label: t.plinth, value: plinthValue },
    { label: t.edge, value: textOrNull(s.edge) },
  ];
}

/** A row without a value, or with an empty one, is drawn muted and in italics. */
export const rowIsQuiet = (row: SummaryRow) => !row.value;

function settingText(value: unknown): string {
  if (typeof value === 'string') return value;
  if (typeof value === 'number' || typeof value === 'boolean') return String(value);
  return JSON.stringify(value);
}

/** Kinds of item with their settings that carry a value (null, false, zero and empty are left out). */
export function typeSpecificEntries(s: Standards): { kind: string; settings: [string, string][] }[] {
  const ts = s.type_specific;
  if (!ts || typeof ts !== 'object') return [];
  return Object.entries(ts).map(([kind, settings]) => ({
    kind,
    settings:
      settings && typeof settings === 'object' && !Array.isArray(settings)
        ? Object.entries(settings)
            .filter(([, v]) => Boolean(v))
            .map(([name, v]): [string, string] => [name, settingText(v)])
        : [],
  }));
}

export const prohibitionsOf = (s: Standards): string[] => (Array.isArray(s.prohibitions) ? s.prohibitions : []);
export const notesOf = (s: Standards): string | null => (isSet(s.raw_notes) ? s.raw_notes : null);

/**
 * Saving and re-reading are offered for a text that is more than blanks, while nothing is in flight,
 * and only once the stored text is known (a load succeeded) or the user has written one of their own:
 * otherwise a failed load would let the empty field replace the text the service keeps.
 */
export function canSave(opts: { text: string; saving: boolean; loaded: boolean; edited: boolean }): boolean {
  return !opts.saving && opts.text.trim() !== '' && (opts.loaded || opts.edited);
}

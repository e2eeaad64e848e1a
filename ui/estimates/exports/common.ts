// What every export shares: the values computed from a loaded estimate, number forms, the
// suggested file name, and saving through the save dialog.
import { dialog, fs, type Base64Bytes, type DialogFilter } from '../../src/bridge';
import { formatStoreDate } from '../dates';
import { decimalFixed } from '../decimals';
import {
  ESTIMATE_STATUS_LABELS,
  HARDWARE_CATEGORY_LABELS,
  PANEL_TYPE_LABELS,
  labelOf,
  type BoqHardware,
  type BoqPanel,
  type BoqProject,
  type BoqProjectDetails,
} from '../records';

export type ExportFormat = 'pdf' | 'excel' | 'csv' | 'json';

export const EXPORT_FORMATS: readonly { value: ExportFormat; label: string }[] = [
  { value: 'pdf', label: 'PDF (для клиента)' },
  { value: 'excel', label: 'Excel (.xlsx)' },
  { value: 'csv', label: 'CSV' },
  { value: 'json', label: 'JSON' },
];

export const FILTERS: Readonly<Record<ExportFormat, DialogFilter>> = {
  pdf: { name: 'PDF', extensions: ['pdf'] },
  excel: { name: 'Excel', extensions: ['xlsx'] },
  csv: { name: 'CSV', extensions: ['csv'] },
  json: { name: 'JSON', extensions: ['json'] },
};

const EXTENSIONS: Readonly<Record<ExportFormat, string>> = {
  pdf: '.pdf',
  excel: '.xlsx',
  csv: '.csv',
  json: '.json',
};

// ---- number forms --------------------------------------------------------------------

/** Shortest text that reads back as the number; whole values without a fraction. */
export function plain(n: number): string {
  return Object.is(n, -0) ? '0' : String(n);
}

/** An amount's fixed-point text with `digits` decimals, halves away from zero (of the stored value). */
export function fixed(n: number, digits: number): string {
  const text = n.toFixed(digits);
  // A tiny negative amount rounds to zero; it carries no sign.
  return /^-0(\.0*)?$/.test(text) ? text.slice(1) : text;
}

/** An area's fixed-point text: rounded on its decimal value, halves away from zero (0.21825 → 0.2183). */
export const areaFixed = decimalFixed;

/** The nearest whole number, halves rounded upward. */
export function whole(n: number): number {
  const r = Math.round(n);
  return Object.is(r, -0) ? 0 : r;
}

/** An area rounded to `digits` decimals, still a number. */
export function roundArea(n: number, digits: number): number {
  return Number(areaFixed(n, digits));
}

/** Whole roubles with the digits grouped by three with a no-break space (ru-RU). */
export function rubles(n: number): string {
  const r = whole(n);
  const digits = String(Math.abs(r)).replace(/\B(?=(\d{3})+(?!\d))/g, '\u00a0');
  return r < 0 ? `-${digits}` : digits;
}

// ---- values computed from the record ----------------------------------------------------

export interface EstimateFigures {
  labour: number;
  costPrice: number;
  panelQuantity: number;
  panelArea: number;
  hardwareQuantity: number;
}

export function panelArea(p: BoqPanel): number {
  return (p.area_m2 ?? 0) * p.quantity;
}

export function estimateFigures({ project, panels, hardware }: BoqProjectDetails): EstimateFigures {
  const labour = (project.total_materials_cost * project.labor_percent) / 100;
  return {
    labour,
    costPrice: project.total_materials_cost + project.total_hardware_cost + labour,
    panelQuantity: panels.reduce((acc, p) => acc + p.quantity, 0),
    panelArea: panels.reduce((acc, p) => acc + panelArea(p), 0),
    hardwareQuantity: hardware.reduce((acc, h) => acc + h.quantity, 0),
  };
}

export function statusText(project: BoqProject): string {
  return labelOf(ESTIMATE_STATUS_LABELS, project.status) ?? project.status;
}

export function panelTypeText(p: BoqPanel): string {
  return labelOf(PANEL_TYPE_LABELS, p.panel_type) ?? p.panel_type;
}

export function categoryText(h: BoqHardware): string {
  if (h.category == null || h.category === '') return '';
  return labelOf(HARDWARE_CATEGORY_LABELS, h.category) ?? h.category;
}

/** How a spreadsheet form writes an area (4 decimals) and an amount (whole). */
export interface FigureForms<T> {
  area: (n: number) => T;
  amount: (n: number) => T;
}

/** A panel line's cells in the column order of the spreadsheet forms (CSV, Excel). */
export function panelCells<T>(p: BoqPanel, forms: FigureForms<T>): (string | number | T)[] {
  return [
    panelTypeText(p),
    p.material_code,
    p.width,
    p.depth,
    p.thickness,
    p.quantity,
    forms.area(p.area_m2 ?? 0),
    forms.area(panelArea(p)),
    p.edge_pattern,
    forms.amount(p.cost_per_m2 ?? 0),
    forms.amount(p.total_cost ?? 0),
  ];
}

export function hardwareCells<T>(h: BoqHardware, forms: FigureForms<T>): (string | number | T)[] {
  return [h.hardware_code, h.description ?? '', categoryText(h), h.quantity, forms.amount(h.cost_per_unit), forms.amount(h.total_cost ?? 0)];
}

/** The estimate's date: the stored creation time in local time, or today when none is stored. */
export function dateText(project: BoqProject, now: Date = new Date()): string {
  return formatStoreDate(project.created_at, now);
}

// ---- file names and saving --------------------------------------------------------------

const UNSAFE_IN_NAME = /[<>:"/\\|?*]/g;
// A control character (a NUL above all) makes no path at all.
// eslint-disable-next-line no-control-regex
const CONTROL = /[\u0000-\u001f\u007f-\u009f]/g;
const NAME_LIMIT = 100;

/**
 * The nine characters no file name may hold become "_", control characters are dropped; the text
 * is cut to 100 code units.
 */
export function sanitizeFileName(text: string): string {
  let safe = text.replace(CONTROL, '').replace(UNSAFE_IN_NAME, '_');
  if (safe.length > NAME_LIMIT) {
    // Never cut a surrogate pair in half: a lone half is no character at all.
    const end = /[\ud800-\udbff]/.test(safe[NAME_LIMIT - 1]) ? NAME_LIMIT - 1 : NAME_LIMIT;
    safe = safe.slice(0, end);
  }
  return safe;
}

function two(n: number): string {
  return String(n).padStart(2, '0');
}

/** The local time of the call as YYYY-MM-DD_HH-mm. */
export function exportTimestamp(now: Date = new Date()): string {
  return `${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}_${two(now.getHours())}-${two(now.getMinutes())}`;
}

export function suggestedFileName(project: BoqProject, format: ExportFormat, now: Date = new Date()): string {
  return `smeta_${sanitizeFileName(project.name)}_${exportTimestamp(now)}${EXTENSIONS[format]}`;
}

/**
 * Asks where to save, then writes the bytes (or the same bytes in base64) there: the written
 * path, or null when cancelled.
 */
export async function saveBytesAs(
  bytes: Uint8Array | Base64Bytes,
  suggestedName: string,
  filters: DialogFilter[],
): Promise<string | null> {
  const path = await dialog.save({ defaultPath: suggestedName, filters });
  if (typeof path !== 'string' || path === '') return null;
  await fs.writeFile(path, bytes);
  return path;
}

export function saveTextAs(text: string, suggestedName: string, filters: DialogFilter[]): Promise<string | null> {
  return saveBytesAs(new TextEncoder().encode(text), suggestedName, filters);
}

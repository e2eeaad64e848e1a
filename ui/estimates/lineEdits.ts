// The line forms' working copies and what the tables add up. A form works on a copy of the line
// as loaded and sends it back whole; the store prices it again.
import { readDecimal } from './decimals';
import {
  DEFAULT_HARDWARE_CODE,
  DEFAULT_PANEL_MATERIAL,
  type BoqHardware,
  type BoqHardwareInput,
  type BoqHardwarePrice,
  type BoqMaterialPrice,
  type BoqPanel,
  type BoqPanelInput,
} from './records';
import { shortNumber } from './screenFormat';

export interface PanelEdit {
  id: number;
  line: BoqPanel;
  text: { width: string; depth: string; thickness: string; quantity: string };
}

export interface HardwareEdit {
  id: number;
  line: BoqHardware;
  text: { quantity: string; cost_per_unit: string };
}

/** A form field's text as sent: empty reads as 0; text that is not a number cannot be sent. */
export function fieldValue(text: string): number | null {
  const n = readDecimal(text);
  if (n === 'empty') return 0;
  return n === 'wrong' ? null : n;
}

/** Whether a form field holds text that is not a number. */
export function fieldIsWrong(text: string): boolean {
  return fieldValue(text) === null;
}

/** The form's number fields read, or null when one of them is not a number. */
function readFields<K extends string>(text: Record<K, string>): Record<K, number> | null {
  const out = {} as Record<K, number>;
  for (const key of Object.keys(text) as K[]) {
    const n = fieldValue(text[key]);
    if (n === null) return null;
    out[key] = n;
  }
  return out;
}

export function newPanelEdit(line: BoqPanel): PanelEdit {
  return {
    id: line.id as number,
    line: { ...line },
    text: {
      width: shortNumber(line.width),
      depth: shortNumber(line.depth),
      thickness: shortNumber(line.thickness),
      quantity: shortNumber(line.quantity),
    },
  };
}

export function newHardwareEdit(line: BoqHardware): HardwareEdit {
  return {
    id: line.id as number,
    line: { ...line },
    text: { quantity: shortNumber(line.quantity), cost_per_unit: shortNumber(line.cost_per_unit) },
  };
}

/** The working copy as it is sent: the loaded line with the form's values in place; null when a field is wrong. */
export function panelToSend(edit: PanelEdit): BoqPanel | null {
  const fields = readFields(edit.text);
  return fields && { ...edit.line, ...fields };
}

export function hardwareToSend(edit: HardwareEdit): BoqHardware | null {
  const fields = readFields(edit.text);
  return fields && { ...edit.line, ...fields };
}

/** A new panel line: priced by the store from the first material of the catalogue. */
export function newPanelLine(materials: BoqMaterialPrice[]): BoqPanelInput {
  return {
    panel_type: 'shelf',
    material_code: materials[0]?.material_code ?? DEFAULT_PANEL_MATERIAL,
    width: 600,
    depth: 300,
    thickness: 16,
    quantity: 1,
    edge_pattern: '1111',
  };
}

export function newHardwareLine(catalogue: BoqHardwarePrice[]): BoqHardwareInput {
  const first = catalogue[0];
  if (!first) return { hardware_code: DEFAULT_HARDWARE_CODE, quantity: 1, cost_per_unit: 0 };
  return {
    hardware_code: first.hardware_code,
    description: first.description,
    category: first.category,
    quantity: 1,
    cost_per_unit: first.cost_per_unit,
  };
}

/** A panel line's area: one panel's area times the quantity. */
export function lineArea(p: BoqPanel): number {
  return (p.area_m2 ?? 0) * p.quantity;
}

export interface PanelTotals {
  quantity: number;
  area: number;
  /** Quantity, area and amount per material code, in the order each code first occurs. */
  byMaterial: { code: string; quantity: number; area: number; total: number }[];
}

export function panelTotals(panels: BoqPanel[]): PanelTotals {
  const byCode = new Map<string, PanelTotals['byMaterial'][number]>();
  let quantity = 0;
  let area = 0;
  for (const p of panels) {
    let entry = byCode.get(p.material_code);
    if (!entry) {
      entry = { code: p.material_code, quantity: 0, area: 0, total: 0 };
      byCode.set(p.material_code, entry);
    }
    const a = lineArea(p);
    entry.quantity += p.quantity;
    entry.area += a;
    entry.total += p.total_cost ?? 0;
    quantity += p.quantity;
    area += a;
  }
  return { quantity, area, byMaterial: [...byCode.values()] };
}

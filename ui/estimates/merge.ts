import type { DraftHardware, DraftPanel } from './records';

// Equal lines become one: the group's first line, copied, with the later quantities added.
function mergeBy<T extends { quantity: number }>(lines: readonly T[], keyOf: (line: T) => string): T[] {
  const groups = new Map<string, T>();
  for (const line of lines) {
    const key = keyOf(line);
    const first = groups.get(key);
    if (first) first.quantity += line.quantity;
    else groups.set(key, { ...line });
  }
  return [...groups.values()];
}

// Members compared by kind and value, so a text "600" and the number 600 stay apart.
function keyOf(values: unknown[]): string {
  return JSON.stringify(values.map((v) => [typeof v, String(v)]));
}

export function mergePanels<T extends DraftPanel>(panels: readonly T[]): T[] {
  return mergeBy(panels, (p) =>
    keyOf([p.panel_type, p.material_code, p.width, p.depth, p.thickness, p.edge_pattern]),
  );
}

export function mergeHardware<T extends DraftHardware>(hardware: readonly T[]): T[] {
  return mergeBy(hardware, (h) => keyOf([h.hardware_code]));
}

import type { FurnitureModel } from '../src/types';
import { mapHardwareCode, mapMaterialCode } from './codes';
import { mergeHardware, mergePanels } from './merge';
import { asName, asObject, firstSet, numberOr, readNumber } from './modelValues';
import type { DraftHardware, DraftPanel, EstimateDraft } from './records';

const AUTO_FASTENER_DESCRIPTION = 'Скрытый эксцентрик (авто-расчёт по соединениям)';
const WALL_PANEL_FIXINGS = 'Скрытые крепления для монтажа стеновой панели';
const DRAWER_FRONT_HEIGHT = 200;
// Panels that are not joined to the carcass with eccentric fasteners.
const NOT_JOINED = new Set(['back', 'door', 'facade']);

function panel(
  panel_type: string,
  material_code: string,
  width: number,
  depth: number,
  thickness: number,
  quantity: number,
  edge_pattern: string,
): DraftPanel {
  return { panel_type, material_code, width, depth, thickness, quantity, edge_pattern };
}

function fitting(hardware_code: string, quantity: number, extra: Partial<DraftHardware> = {}): DraftHardware {
  return { hardware_code, quantity, cost_per_unit: 0, ...extra };
}

/** A furniture model described by type, dimensions and sections, as a draft by the rules of its type. */
export function estimateFromDsl(model: FurnitureModel): EstimateDraft {
  const type = model.type;
  const dims = asObject(model.dimensions);
  const W = numberOr(dims?.W, 0);
  const H = numberOr(dims?.H, 0);
  const D = numberOr(dims?.D, 0);

  const rawMaterials = model.materials;
  const entry = asObject(Array.isArray(rawMaterials) ? rawMaterials[0] : rawMaterials);
  const materialName = asName(firstSet(entry?.code, entry?.name, entry?.material));
  const T = numberOr(entry?.thickness, 16);
  const M = mapMaterialCode(materialName, entry?.thickness);

  const panels: DraftPanel[] = [];
  const hardware: DraftHardware[] = [];

  const carcass = (topMaterial: string, topThickness: number) => {
    panels.push(
      panel('side', M, D, H, T, 2, '1111'),
      panel('top', topMaterial, W, D, topThickness, 1, '1111'),
      panel('bottom', M, W, D, T, 1, '1111'),
      panel('back', 'DVP_3', W - 4, H - 4, 3, 1, '0000'),
    );
  };

  if (type === 'wall_panel') {
    panels.push(panel('facade', M, W, H, T, 1, '1111'));
    hardware.push(fitting('SH_F18', 4, { description: WALL_PANEL_FIXINGS, category: 'fastener' }));
  } else if (type === 'wardrobe' || type === 'shelf') {
    carcass(M, T);
    const sections = Array.isArray(model.sections) ? model.sections : [];
    if (sections.length === 0) {
      panels.push(panel('shelf', M, W - 40, D - 20, T, 3, '1000'), panel('door', M, W / 2, H, T, 2, '1111'));
      hardware.push(fitting('Blum_110', 4));
    } else {
      for (const raw of sections) {
        const section = asObject(raw) ?? {};
        const E = numberOr(section.width, W / sections.length);
        const S = numberOr(section.shelves, 0);
        const N = numberOr(section.drawers, 0);
        const L = numberOr(section.doors, 0);
        if (S > 0) panels.push(panel('shelf', M, E - 32, D - 20, T, S, '1000'));
        if (N > 0) {
          panels.push(panel('facade', M, E - 4, DRAWER_FRONT_HEIGHT, T, N, '1111'));
          hardware.push(fitting('Tandem_450', 2 * N));
        }
        if (L > 0) {
          panels.push(panel('door', M, E / L, H, T, L, '1111'));
          hardware.push(fitting('Blum_110', 2 * L));
        }
      }
    }
  } else if (type === 'vanity') {
    carcass('LDSP_25_white', 25);
    const sections = Array.isArray(model.sections) ? model.sections : [];
    const sum = sections.reduce<number>((acc, s) => acc + numberOr(asObject(s)?.drawers, 0), 0);
    const n = sum === 0 ? 2 : sum;
    if (n > 0) {
      panels.push(panel('facade', M, W - 4, H / n, T, n, '1111'));
      hardware.push(fitting('Tandem_450', 2 * n), fitting('Handle_hidden', n));
    }
    hardware.push(fitting('Leg_hidden', 4));
  } else if (type === 'kitchen') {
    carcass('LDSP_25_white', 25);
  } else {
    carcass(M, T);
  }

  // The model's own fittings, after the rules' lines.
  if (Array.isArray(model.hardware)) {
    for (const raw of model.hardware) {
      const item = asObject(raw);
      if (!item) continue;
      const name = asName(firstSet(item.code, item.type, item.name));
      const quantity = readNumber(firstSet(item.quantity, item.count) ?? 1);
      const line = fitting(mapHardwareCode(name), quantity);
      if (item.description !== undefined) line.description = item.description as string;
      hardware.push(line);
    }
  }

  if (!hardware.some((h) => h.hardware_code.startsWith('SH_F'))) {
    const joined = panels.filter((p) => !NOT_JOINED.has(p.panel_type)).reduce((acc, p) => acc + p.quantity, 0);
    const n = 4 * joined;
    if (n > 0) hardware.push(fitting('SH_F18', n, { description: AUTO_FASTENER_DESCRIPTION, category: 'fastener' }));
  }

  return {
    panels: mergePanels(panels),
    hardware: mergeHardware(hardware),
    metadata: {
      source: 'estimated_from_dsl',
      objectCount: panels.length + hardware.length,
      detectedType: type as string,
    },
  };
}

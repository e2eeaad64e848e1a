import { mapHardwareCode, mapMaterialCode } from './codes';
import { mergeHardware, mergePanels } from './merge';
import { asName, asObject, firstSet, isSet, readNumber } from './modelValues';
import type { DraftHardware, DraftPanel, EstimateDraft } from './records';

/** A model that lists its parts as objects (a reference model exported from Bazis). */
export interface ModelWithObjects {
  objects?: unknown;
  metadata?: unknown;
  [key: string]: unknown;
}

function size(value: unknown): number {
  return isSet(value) ? Math.abs(readNumber(value)) : 0;
}

/** Each panel and fitting object becomes a line; a reference model lists its parts itself. */
export function estimateFromReferenceModel(model: ModelWithObjects): EstimateDraft {
  const objects = Array.isArray(model.objects) ? model.objects : [];
  const panels: DraftPanel[] = [];
  const hardware: DraftHardware[] = [];

  for (const raw of objects) {
    const obj = asObject(raw);
    if (!obj) continue;
    const kindValue = firstSet(obj.element_type, obj.type);
    const kind = kindValue === undefined ? '' : String(kindValue).toLowerCase();
    const quantity = (firstSet(obj.quantity, obj.count) ?? 1) as number;

    if (kind.includes('panel')) {
      const w = size(obj.width);
      const d = isSet(obj.height) ? size(obj.height) : size(obj.depth);
      if (!(w > 0 && d > 0)) continue;
      // A thickness that reads as no number goes to the store as given; the store refuses it.
      const read = isSet(obj.thickness) ? Math.abs(readNumber(obj.thickness)) : 16;
      const t = Number.isNaN(read) ? (obj.thickness as number) : read;
      panels.push({
        panel_type: isSet(obj.panel_type) ? String(obj.panel_type) : 'shelf',
        material_code: mapMaterialCode(isSet(obj.material) ? asName(obj.material) : undefined, t),
        width: w,
        depth: d,
        thickness: t,
        quantity,
        edge_pattern: '1111',
      });
    } else if (kind === 'fastener' || kind.includes('hardware') || kind.includes('hinge')) {
      const name = asName(firstSet(obj.fastener_type, obj.hardware_type, obj.code, obj.material));
      hardware.push({ hardware_code: mapHardwareCode(name), quantity, cost_per_unit: 0 });
    }
  }

  const modelType = asObject(model.metadata)?.model_type;
  const draft: EstimateDraft = {
    panels: mergePanels(panels),
    hardware: mergeHardware(hardware),
    metadata: { source: 'reference_model', objectCount: objects.length },
  };
  if (modelType !== undefined && modelType !== null) draft.metadata.detectedType = modelType as string;
  return draft;
}

// The estimate rules: which rule set fits a model, and the name a new estimate gets.
import type { FurnitureModel } from '../src/types';
import { estimateFromDsl } from './fromDsl';
import { estimateFromReferenceModel } from './fromReference';
import { asObject, isSet } from './modelValues';
import { labelOf, type EstimateDraft } from './records';

export { mapHardwareCode, mapMaterialCode } from './codes';
export { estimateFromDsl } from './fromDsl';
export { estimateFromReferenceModel, type ModelWithObjects } from './fromReference';
export { mergeHardware, mergePanels } from './merge';

/** The word that begins an estimate's name, by model type. */
export const ESTIMATE_TYPE_LABELS: Readonly<Record<string, string>> = {
  wardrobe: 'Шкаф',
  vanity: 'Тумба ванной',
  wall_panel: 'Стеновая панель',
  kitchen: 'Кухня',
  kitchen_island: 'Кухонный остров',
  tv_unit: 'ТВ-тумба',
  shelf: 'Стеллаж',
};

/**
 * A draft estimate from the model the chat holds: its objects when it lists any, else the
 * rules of its type, else an empty reference-model draft. No model gives the empty draft.
 */
export function estimateFromModel(model: FurnitureModel | null | undefined): EstimateDraft {
  if (model == null) {
    return { panels: [], hardware: [], metadata: { source: 'dsl', objectCount: 0 } };
  }
  if (Array.isArray(model.objects) && model.objects.length > 0) return estimateFromReferenceModel(model);
  if (isSet(model.type)) return estimateFromDsl(model);
  return estimateFromReferenceModel(model);
}

function two(n: number): string {
  return String(n).padStart(2, '0');
}

/**
 * The name of a new estimate: the first line of the user's task with the date, or the
 * model's kind and sizes with the date and time.
 */
export function estimateName(
  model: FurnitureModel | null | undefined,
  text?: string | null,
  now: Date = new Date(),
): string {
  const date = `${two(now.getDate())}.${two(now.getMonth() + 1)}`;
  const time = `${two(now.getHours())}:${two(now.getMinutes())}`;

  if (typeof text === 'string' && text !== '') {
    const line = text.trim().split(/\r\n|\n|\r/, 1)[0];
    if (line.length > 5 && line.length < 60) return `${line} (${date})`;
  }

  const modelType = asObject(model?.metadata)?.model_type;
  let name =
    labelOf(ESTIMATE_TYPE_LABELS, typeof model?.type === 'string' ? model.type : undefined) ??
    (isSet(modelType) ? String(modelType) : 'Изделие');
  const dims = asObject(model?.dimensions);
  if (dims) {
    const sizes = [dims.W, dims.H, dims.D].filter((v) => v !== undefined && v !== null).map(String);
    if (sizes.length > 0) name += ` ${sizes.join('×')}`;
  }
  return `${name} — ${date} ${time}`;
}

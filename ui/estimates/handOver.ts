// A generated model handed over from the chat: the estimate the rules make of it, stored and linked
// to the model.
import type { FurnitureModel } from '../src/types';
import { boqCommands } from './boqCommands';
import { estimateFromModel, estimateName } from './rules';

const LABOR_PERCENT = 25;

export interface ModelHandOver {
  userId: string;
  model: FurnitureModel;
  /** The generation's id, under which the estimate is linked to the model. */
  modelId: number;
  /** The request that made the model, when there is one. */
  tzText: string | null;
}

/** An estimate's description: the model's id with the request, or with its object count without one. */
export function estimateDescription(modelId: number, tzText: string | null, objectCount: unknown): string {
  if (tzText !== null) return [`Модель #${modelId}`, '', 'Исходное ТЗ:', tzText].join('\n');
  return `Модель #${modelId} (авто-анализ, объектов: ${String(objectCount)})`;
}

/**
 * Makes the model's estimate, stores it and links it to the model. Resolves to the new estimate's id,
 * or to null when the model yields no panel (nothing is stored then); rejects with the store's text.
 */
export async function createEstimateForModel({ userId, model, modelId, tzText }: ModelHandOver): Promise<number | null> {
  const draft = estimateFromModel(model);
  if (draft.panels.length === 0) return null;
  const projectId = await boqCommands.createProject({
    userId,
    name: estimateName(model, tzText ?? undefined),
    description: estimateDescription(modelId, tzText, draft.metadata.objectCount),
    panels: draft.panels,
    hardware: draft.hardware,
    laborPercent: LABOR_PERCENT,
  });
  await boqCommands.linkToModel(projectId, modelId, JSON.stringify(model));
  return projectId;
}

// The chat's rules that need no screen: result texts, generation ids, progress, intake routing,
// the brief's and the reference model's derived values, the request a result answers.
import { joinPath } from '../src/bridge';
import type { ChatMessage, FurnitureModel, GenerationResult, TzBrief } from '../src/types';
import { chatTexts as t } from './chatTexts';

export const GENERATION_STAGES = ['Анализ ТЗ', 'Сборка геометрии', 'Генерация JS скрипта Базиса'] as const;

export const PROMPT_EXAMPLES = [
  'Шкаф-купе 2000x600x2400',
  'Стеновая панель MDF 18mm',
  'Кухонный модуль Legrabox',
] as const;

export const GENERATION_TYPE_LABELS: Readonly<Record<string, string>> = {
  wardrobe: 'Шкаф / Гардероб',
  wall_panel: 'Стеновая панель',
  kitchen: 'Кухонный модуль',
  vanity: 'Тумба / Ванная',
  tv_unit: 'ТВ-консоль',
  shelf: 'Стеллаж / Полки',
};

export const PROGRESS_TICK_MS = 400;
export const PROGRESS_CAP = 95;
export const RESULT_HOLD_MS = 300;
export const COPY_NOTICE_MS = 1500;
export const MOVE_TO_BOQ_MS = 800;

// ---- the generation -------------------------------------------------------------

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

/** The answer's model, when it carries one (an object). */
export function modelOf(answer: Pick<GenerationResult, 'dsl'> | Pick<ChatMessage, 'dsl'>): FurnitureModel | null {
  return isObject(answer.dsl) ? (answer.dsl as FurnitureModel) : null;
}

/** The answer's script, when it carries a non-empty one. */
export function scriptOf(answer: { js?: unknown }): string | null {
  return typeof answer.js === 'string' && answer.js !== '' ? answer.js : null;
}

/**
 * The generation id: the service's id when it is a whole number from 0 to 2^53 − 1, else the current
 * time in milliseconds. The id names a file and becomes a 64-bit model id: a value that is not such a
 * number (a text, a fraction, a negative or an unsafely large number that the page cannot hold exactly)
 * must not steer either.
 */
export function generationIdOf(answer: { generationId?: unknown }, now: () => number = Date.now): number {
  const id = answer.generationId;
  return typeof id === 'number' && Number.isSafeInteger(id) && id >= 0 ? id : now();
}

/** The model id of a message for the estimate link: its generation id, or 0 without a usable one. */
export function transferModelId(message: ChatMessage): number {
  return generationIdOf(message, () => 0);
}

export function scriptFileName(id: number): string {
  return `zelk_${id}.js`;
}

export function scriptPath(exchangeDir: string, id: number): string {
  return joinPath(exchangeDir, 'input', scriptFileName(id));
}

export function typeLabel(model: FurnitureModel | null): string {
  const type = model?.type;
  if (typeof type === 'string' && Object.hasOwn(GENERATION_TYPE_LABELS, type)) return GENERATION_TYPE_LABELS[type];
  if (typeof type === 'string' && type !== '') return type;
  return t.defaultType;
}

export function dimensionsText(model: FurnitureModel | null): string {
  const d = model?.dimensions;
  if (d === undefined || d === null) return t.byBrief;
  const part = (v: unknown) => (v === undefined || v === null ? '?' : String(v));
  return `${part(d.W)} × ${part(d.H)} × ${part(d.D)} мм`;
}

export function apiLabel(model: FurnitureModel | null): string {
  return model?.api === 'v5' ? 'v5 Modern' : 'Legacy';
}

/**
 * The result message's text. It claims a finished model only when both the model and the script
 * arrived; otherwise it says which of them is missing.
 */
export function resultText(
  model: FurnitureModel | null,
  script: string | null,
  id: number,
  savedPath: string | null,
): string {
  const lines: string[] = [];
  if (model && script) lines.push(t.resultDone);
  else if (model) lines.push(t.resultNoScript);
  else if (script) lines.push(t.resultNoModel);
  else lines.push(t.resultEmpty);
  if (model) {
    lines.push(
      '',
      `• **Тип:** ${typeLabel(model)}`,
      `• **Габариты:** ${dimensionsText(model)}`,
      `• **Стандарт API:** Bazis ${apiLabel(model)}`,
    );
  }
  if (model && script) lines.push('', t.resultValidated);
  if (script) {
    if (savedPath) lines.push('', `✅ Скрипт сохранён: \`${savedPath}\``, `В Базисе: **Scripts → exchange → input → zelk_${id}**.`);
    else lines.push('', t.notSaved);
  }
  return lines.join('\n');
}

// ---- the simulated progress ------------------------------------------------------

export function stageFor(progress: number): 0 | 1 | 2 {
  return progress < 35 ? 0 : progress < 70 ? 1 : 2;
}

export function nextProgress(progress: number, r: number): number {
  return Math.min(PROGRESS_CAP, progress + 2 + 8 * r);
}

// ---- the intake -----------------------------------------------------------------

export type IntakeRoute = 'pdf' | 'dxf' | 'dwg' | 'json' | 'image' | 'unsupported';

export function intakeRoute(name: string, type: string): IntakeRoute {
  const lower = name.toLowerCase();
  if (lower.endsWith('.pdf')) return 'pdf';
  if (lower.endsWith('.dxf')) return 'dxf';
  if (lower.endsWith('.dwg')) return 'dwg';
  if (lower.endsWith('.json')) return 'json';
  if (type.startsWith('image/')) return 'image';
  return 'unsupported';
}

/** The part of a file's name after its last point, in the name's own case; the whole name without one. */
export function fileExtension(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? name : name.slice(dot + 1);
}

/** What stays of a data URL when only its base64 travels: the text after its first comma. */
export function rawBase64(dataUrl: string): string {
  const comma = dataUrl.indexOf(',');
  return comma < 0 ? dataUrl : dataUrl.slice(comma + 1);
}

/** UTF-8 text of a file's bytes; a leading byte-order mark dropped, malformed bytes as U+FFFD. */
export function decodeUtf8(bytes: ArrayBuffer): string {
  return new TextDecoder('utf-8').decode(bytes);
}

/** A value counts as present unless it is missing, null, false, 0 or an empty text. */
function present(v: unknown): boolean {
  return v !== undefined && v !== null && v !== false && v !== 0 && v !== '' && !Number.isNaN(v);
}

export function isReferenceModel(value: unknown): value is ReferenceModel {
  if (!isObject(value)) return false;
  return present(value.metadata) && Array.isArray(value.objects);
}

// ---- the brief ------------------------------------------------------------------

export const BRIEF_FURNITURE_LABELS: Readonly<Record<string, string>> = {
  wardrobe: 'Шкаф',
  kitchen: 'Кухня',
  shelving: 'Стеллаж',
  desk: 'Стол',
  drawer_unit: 'Тумба с ящиками',
  bathroom_vanity: 'Тумба под мойку',
  bookcase: 'Книжный шкаф',
  tv_stand: 'Тумба ТВ',
  other: 'Другое',
};

export function briefFurnitureLabel(type: string | undefined | null): string {
  if (typeof type !== 'string') return '';
  return Object.hasOwn(BRIEF_FURNITURE_LABELS, type) ? BRIEF_FURNITURE_LABELS[type] : type;
}

export function formatBriefDimensions(d: TzBrief['dimensions'] | undefined | null): string {
  const part = (v: unknown) => (v === undefined || v === null ? '?' : String(v));
  return `${part(d?.width_mm)}×${part(d?.height_mm)}×${part(d?.depth_mm)} мм`;
}

export function confidencePercent(confidence: number): number {
  return Math.round(confidence * 100);
}

export function confidenceClass(confidence: number): string {
  return confidence >= 0.8 ? 'text-green-400' : confidence >= 0.5 ? 'text-yellow-400' : 'text-red-400';
}

// ---- the reference model ----------------------------------------------------------

export interface ReferenceModel {
  metadata: {
    model_bounds?: { width?: number; height?: number; depth?: number } | null;
    model_type?: string;
    [key: string]: unknown;
  };
  objects: { element_type?: unknown; material?: unknown; [key: string]: unknown }[];
  [key: string]: unknown;
}

export const REFERENCE_CATEGORIES: readonly { value: string; label: string }[] = [
  { value: 'wardrobe', label: 'Шкафы и гардеробы' },
  { value: 'kitchen', label: 'Кухонные модули' },
  { value: 'vanity', label: 'Ванные комнаты' },
  { value: 'living', label: 'Гостиные (ТВ-зоны, стенки)' },
  { value: 'office', label: 'Офисная мебель' },
  { value: 'other', label: 'Другое' },
];

function boundsOf(model: ReferenceModel) {
  const metadata = isObject(model.metadata) ? model.metadata : {};
  const bounds = metadata.model_bounds;
  return isObject(bounds) ? (bounds as { width?: unknown; height?: unknown; depth?: unknown }) : null;
}

// A missing value makes every comparison it takes part in false.
const gt = (a: unknown, b: unknown) => typeof a === 'number' && typeof b === 'number' && a > b;
const lt = (a: unknown, b: unknown) => typeof a === 'number' && typeof b === 'number' && a < b;

export function guessedKind(model: ReferenceModel): string {
  const b = boundsOf(model);
  if (!b) return 'unknown';
  const { width: W, height: H, depth: D } = b;
  if (gt(H, W) && gt(H, D) && gt(H, 1500)) return 'Шкаф-купе';
  if (gt(W, 2000) && lt(D, 700)) return 'Кухонный модуль';
  if (lt(W, 1500) && lt(H, 1000)) return 'Тумба для ванной';
  return 'Корпусная мебель';
}

export function referenceDimensions(model: ReferenceModel): string {
  const b = boundsOf(model);
  if (!b) return 'н/д';
  const part = (v: unknown) => (typeof v === 'number' ? String(v) : '?');
  return `${part(b.width)} × ${part(b.height)} × ${part(b.depth)} мм`;
}

function objectsOf(model: ReferenceModel) {
  return Array.isArray(model.objects) ? model.objects.filter(isObject) : [];
}

export function referenceCounts(model: ReferenceModel): { panels: number; fasteners: number } {
  const objects = objectsOf(model);
  return {
    panels: objects.filter((o) => o.element_type === 'panel').length,
    fasteners: objects.filter((o) => o.element_type === 'fastener').length,
  };
}

export function referenceMaterials(model: ReferenceModel): string[] {
  const seen: string[] = [];
  for (const o of objectsOf(model)) {
    if (o.element_type !== 'panel') continue;
    const m = o.material;
    if (typeof m === 'string' && m !== '' && !seen.includes(m)) seen.push(m);
  }
  return seen;
}

/** A material's name cut before the first backslash-"r" pair (two characters, not a carriage return). */
export function materialChip(name: string): string {
  const at = name.indexOf('\\r');
  return at < 0 ? name : name.slice(0, at);
}

// ---- the transfer to an estimate ----------------------------------------------------

/** The text of the nearest user message before the given one; null when there is none. */
export function tzTextFor(messages: ChatMessage[], message: ChatMessage): string | null {
  const at = messages.indexOf(message);
  for (let i = (at < 0 ? messages.length : at) - 1; i >= 0; i--) {
    if (messages[i].role === 'user') return messages[i].text;
  }
  return null;
}

// The records of the service's answers, read member by member before any screen sees them: a member
// of the wrong type becomes its default, so one odd value never reaches a screen's drawing; an answer
// that is not the record at all fails with a text the user can read. Members no reader names are kept
// as they came, for the records that are passed on whole.
import { replyTexts } from '../messages';
import type {
  CheckoutIntent,
  CreditTransaction,
  CreditsInfo,
  FurnitureModel,
  GenerationResult,
  Plan,
  Standards,
  StandardsStatus,
  TzBrief,
  User,
} from '../types';

type Members = Record<string, unknown>;

const isObject = (v: unknown): v is Members => typeof v === 'object' && v !== null && !Array.isArray(v);

/** The failure of an answer that is not the record it should be. */
export function unreadableReply(): Error {
  return new Error(replyTexts.unreadable);
}

function record(v: unknown): Members {
  if (!isObject(v)) throw unreadableReply();
  return v;
}

const text = (v: unknown, fallback = ''): string => (typeof v === 'string' ? v : fallback);
const optionalText = (v: unknown): string | undefined => (typeof v === 'string' ? v : undefined);
const textOrNull = (v: unknown): string | null => (typeof v === 'string' ? v : null);
const isNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const number = (v: unknown, fallback = 0): number => (isNumber(v) ? v : fallback);
const numberOrNull = (v: unknown): number | null => (isNumber(v) ? v : null);
const texts = (v: unknown): string[] => (Array.isArray(v) ? v.filter((s): s is string => typeof s === 'string') : []);
const idOf = (v: unknown): string | number | undefined => (typeof v === 'string' || isNumber(v) ? v : undefined);

/** A list of records under `items`: none counts as empty; anything but a list of records fails. */
function items<T>(answer: unknown, read: (v: unknown) => T): T[] {
  if (answer === null) return [];
  const list = record(answer).items;
  if (list === undefined || list === null) return [];
  if (!Array.isArray(list)) throw unreadableReply();
  return list.map(read);
}

export function readUser(v: unknown): User {
  const u = record(v);
  // The id names the user to the estimate store: without one there is no user to sign in.
  const id = idOf(u.id);
  if (id === undefined) throw unreadableReply();
  return { ...u, id, name: text(u.name) };
}

/** The answer of a sign-in by link: the new session token and the user. */
export function readSignIn(v: unknown): { sessionToken: string; user: User } {
  const answer = record(v);
  const sessionToken = text(answer.sessionToken);
  if (sessionToken === '') throw unreadableReply();
  return { sessionToken, user: readUser(answer.user) };
}

export const readMe = (v: unknown): { user: User } => ({ user: readUser(record(v).user) });

export function readGeneration(v: unknown): GenerationResult {
  const answer = record(v);
  const id = answer.generationId;
  return {
    ...answer,
    dsl: isObject(answer.dsl) ? (answer.dsl as FurnitureModel) : undefined,
    js: optionalText(answer.js),
    provider: optionalText(answer.provider),
    generationId: typeof id === 'number' && Number.isSafeInteger(id) && id >= 0 ? id : undefined,
  };
}

export function readBrief(v: unknown): { brief: TzBrief } {
  const b = record(record(v).brief);
  const dims = isObject(b.dimensions) ? b.dimensions : {};
  const materials = isObject(b.materials) ? b.materials : null;
  const sections = Array.isArray(b.sections) ? b.sections.filter(isObject) : [];
  return {
    brief: {
      ...b,
      confidence: number(b.confidence),
      furniture_type: text(b.furniture_type),
      dimensions: {
        width_mm: numberOrNull(dims.width_mm),
        height_mm: numberOrNull(dims.height_mm),
        depth_mm: numberOrNull(dims.depth_mm),
      },
      style: optionalText(b.style),
      color: optionalText(b.color),
      materials: materials
        ? { carcass: optionalText(materials.carcass), facade: optionalText(materials.facade) }
        : undefined,
      sections: sections.map((s) => ({ count: number(s.count), type: text(s.type), notes: optionalText(s.notes) })),
      features: texts(b.features),
      constraints: texts(b.constraints),
      summary_ru: text(b.summary_ru),
      prompt_for_generator: text(b.prompt_for_generator),
    },
  };
}

/** The standards as the service parsed them; null for anything that is not such a record. */
export function readStandards(v: unknown): Standards | null {
  if (!isObject(v)) return null;
  const back = isObject(v.back_panel) ? v.back_panel : {};
  const plinth = isObject(v.plinth) ? v.plinth : {};
  const kinds = isObject(v.type_specific) ? v.type_specific : null;
  return {
    ...v,
    carcass_material: textOrNull(v.carcass_material),
    fastener: textOrNull(v.fastener),
    back_panel: { material: textOrNull(back.material), mount: textOrNull(back.mount) },
    plinth: { type: textOrNull(plinth.type), height: numberOrNull(plinth.height) },
    edge: textOrNull(v.edge),
    prohibitions: texts(v.prohibitions),
    type_specific: kinds
      ? Object.fromEntries(Object.entries(kinds).map(([kind, settings]) => [kind, isObject(settings) ? settings : {}]))
      : null,
    raw_notes: textOrNull(v.raw_notes),
  };
}

export function readStandardsStatus(v: unknown): StandardsStatus {
  const s = record(v);
  return {
    ...s,
    onboarded: s.onboarded === true,
    skipped: s.skipped === true,
    raw_text: optionalText(s.raw_text),
    standards: readStandards(s.standards),
    source: s.source === 'text' || s.source === 'voice' ? s.source : undefined,
  };
}

/** The answer of a save of the standards: the new parsed standards, when it carries them. */
export function readStandardsSaved(v: unknown): { standards?: Standards } {
  const standards = readStandards(record(v).standards);
  return standards ? { standards } : {};
}

export const readTranscript = (v: unknown): { text: string } => ({ text: text(record(v).text) });

export function readCredits(v: unknown): CreditsInfo {
  const c = record(v);
  // The balance is what every reader of this record is after: an answer without one tells nothing.
  if (!isNumber(c.balance)) throw unreadableReply();
  return {
    ...c,
    balance: c.balance,
    active_plan_id: textOrNull(c.active_plan_id),
    active_plan_expires_at: textOrNull(c.active_plan_expires_at),
  };
}

function readPlan(v: unknown): Plan {
  const p = record(v);
  // The id is what a purchase sends; a plan without one cannot be offered.
  if (typeof p.id !== 'string') throw unreadableReply();
  return {
    ...p,
    id: p.id,
    kind: text(p.kind),
    name_ru: text(p.name_ru),
    name_en: text(p.name_en),
    price_rub_kopecks: numberOrNull(p.price_rub_kopecks),
    price_usd_cents: numberOrNull(p.price_usd_cents),
    interval: optionalText(p.interval),
    credits_granted: number(p.credits_granted),
  };
}

function readTransaction(v: unknown): CreditTransaction {
  const t = record(v);
  return {
    ...t,
    id: idOf(t.id) ?? '',
    created_at: text(t.created_at),
    kind: text(t.kind),
    note: optionalText(t.note),
    amount: number(t.amount),
    balance_after: number(t.balance_after),
  };
}

export const readPlans = (v: unknown): Plan[] => items(v, readPlan);
export const readTransactions = (v: unknown): CreditTransaction[] => items(v, readTransaction);

export function readCheckoutIntent(v: unknown): CheckoutIntent {
  const i = record(v);
  // The id is what completes the payment; an intent without one cannot be completed.
  if (typeof i.intent_id !== 'string') throw unreadableReply();
  return {
    ...i,
    intent_id: i.intent_id,
    mock: i.mock === true,
    redirect_url: optionalText(i.redirect_url),
    currency: text(i.currency),
    amount_cents: number(i.amount_cents),
    credits_to_grant: number(i.credits_to_grant),
  };
}

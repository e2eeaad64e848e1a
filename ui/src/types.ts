// Records the pages keep or read from the remote service and the native side.

export interface User {
  id: number | string;
  name: string;
  [key: string]: unknown;
}

/** A furniture model as the service generates it; kept whole and passed on unchanged. */
export interface FurnitureModel {
  type?: string;
  dimensions?: { W?: number; H?: number; D?: number; [key: string]: unknown };
  api?: string;
  [key: string]: unknown;
}

export type ChatRole = 'user' | 'ai' | 'error';

/** The members of a message that can be too large to keep with its chat. */
export type ChatPart = 'imageBase64' | 'js' | 'dsl';

export interface ChatMessage {
  role: ChatRole;
  text: string;
  imageBase64?: string;
  dsl?: FurnitureModel;
  js?: string;
  provider?: string;
  generationId?: number | string;
  savedPath?: string;
  /** Parts that could not be kept across a restart (no room); the text always is. */
  dropped?: ChatPart[];
}

export interface Chat {
  id: string;
  title: string;
  createdAt: number;
  updatedAt: number;
  messages: ChatMessage[];
  currentDsl: FurnitureModel | null;
}

export interface GenerationResult {
  dsl?: FurnitureModel;
  js?: string;
  provider?: string;
  generationId?: number;
  [key: string]: unknown;
}

export interface TzBrief {
  confidence: number;
  furniture_type: string;
  dimensions: { width_mm?: number | null; height_mm?: number | null; depth_mm?: number | null };
  style?: string;
  color?: string;
  materials?: { carcass?: string; facade?: string };
  sections: { count: number; type: string; notes?: string }[];
  features: string[];
  constraints: string[];
  summary_ru: string;
  prompt_for_generator: string;
  [key: string]: unknown;
}

/** The user's production standards as the service parsed them. */
export interface Standards {
  carcass_material: string | null;
  fastener: string | null;
  back_panel: { material: string | null; mount: string | null };
  plinth: { type: string | null; height: number | null };
  edge: string | null;
  prohibitions: string[];
  type_specific?: Record<string, Record<string, unknown>> | null;
  raw_notes?: string | null;
  [key: string]: unknown;
}

export interface StandardsStatus {
  onboarded: boolean;
  skipped: boolean;
  raw_text?: string;
  standards: Standards | null;
  source?: 'text' | 'voice';
  [key: string]: unknown;
}

export interface CreditsInfo {
  balance: number;
  active_plan_id: string | null;
  active_plan_expires_at: string | null;
  [key: string]: unknown;
}

export interface Plan {
  id: string;
  kind: string;
  name_ru: string;
  name_en: string;
  price_rub_kopecks?: number | null;
  price_usd_cents?: number | null;
  interval?: string;
  credits_granted: number;
  [key: string]: unknown;
}

export interface CreditTransaction {
  id: string | number;
  created_at: string;
  kind: string;
  note?: string;
  amount: number;
  balance_after: number;
  [key: string]: unknown;
}

export interface CheckoutIntent {
  intent_id: string;
  mock: boolean;
  redirect_url?: string;
  currency: string;
  amount_cents: number;
  credits_to_grant: number;
  [key: string]: unknown;
}

export interface BazisProcessStatus {
  running: boolean;
  pid: number | null;
  process_name: string | null;
}

export interface BazisResult {
  status: string;
  message: string | null;
  model_path: string | null;
  screenshot_path: string | null;
}

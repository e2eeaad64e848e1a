// The estimate store's records as the native side sends them (snake_case members, in the
// order the store writes them), the draft the estimate rules make, and the label tables.

export interface BoqPanel {
  id: number | null;
  panel_type: string;
  material_code: string;
  width: number;
  depth: number;
  thickness: number;
  quantity: number;
  edge_pattern: string;
  edge_material: string | null;
  area_m2: number | null;
  cost_per_m2: number | null;
  edge_cost: number | null;
  total_cost: number | null;
  notes: string | null;
}

export interface BoqHardware {
  id: number | null;
  hardware_code: string;
  description: string | null;
  category: string | null;
  quantity: number;
  cost_per_unit: number;
  total_cost: number | null;
  notes: string | null;
}

export interface BoqProject {
  id: number | null;
  user_id: string;
  name: string;
  description: string | null;
  status: string;
  created_at: string | null;
  updated_at: string | null;
  total_materials_cost: number;
  total_hardware_cost: number;
  labor_percent: number;
  retail_multiplier: number;
  total_cost: number;
  linked_model_id: number | null;
  linked_dsl_json: string | null;
}

export interface BoqProjectSummary {
  id: number;
  name: string;
  status: string;
  total_cost: number;
  created_at: string;
  panel_count: number;
  hardware_count: number;
}

export interface BoqProjectDetails {
  project: BoqProject;
  panels: BoqPanel[];
  hardware: BoqHardware[];
}

export interface BoqMaterialPrice {
  material_code: string;
  description: string;
  category: string;
  thickness_mm: number | null;
  cost_per_m2: number;
  edge_cost_per_m: number;
  currency: string;
}

export interface BoqHardwarePrice {
  hardware_code: string;
  description: string;
  category: string;
  supplier: string | null;
  cost_per_unit: number;
  currency: string;
}

/** A panel line before pricing: no cost member, so the store prices it from its catalogue. */
export type DraftPanel = Pick<
  BoqPanel,
  'panel_type' | 'material_code' | 'width' | 'depth' | 'thickness' | 'quantity' | 'edge_pattern'
>;

/** A hardware line before pricing: cost 0 makes the store take the catalogue's unit price. */
export interface DraftHardware {
  hardware_code: string;
  quantity: number;
  cost_per_unit: number;
  description?: string;
  category?: string;
}

export type EstimateSource = 'estimated_from_dsl' | 'reference_model' | 'dsl';

export interface EstimateMetadata {
  source: EstimateSource;
  objectCount: number;
  detectedType?: string;
}

export interface EstimateDraft {
  panels: DraftPanel[];
  hardware: DraftHardware[];
  /** Where the draft came from; never sent to the store. */
  metadata: EstimateMetadata;
}

/** A line the store accepts: a draft line, or a stored line sent back whole. */
export type BoqPanelInput = DraftPanel & Partial<BoqPanel>;
export type BoqHardwareInput = DraftHardware & Partial<Omit<BoqHardware, 'description' | 'category'>> & {
  description?: string | null;
  category?: string | null;
};

// ---- label tables (entry order is the order of the drop-down lists) ---------------

export const PANEL_TYPE_LABELS: Readonly<Record<string, string>> = {
  side: 'Боковина',
  top: 'Верх',
  bottom: 'Низ',
  back: 'Задняя стенка',
  shelf: 'Полка',
  door: 'Дверь',
  facade: 'Фасад',
  divider: 'Перегородка',
  custom: 'Другое',
};

export const HARDWARE_CATEGORY_LABELS: Readonly<Record<string, string>> = {
  fastener: 'Крепёж',
  hinge: 'Петля',
  slide: 'Направляющая',
  handle: 'Ручка',
  leg: 'Опора',
  other: 'Прочее',
};

export const ESTIMATE_STATUS_LABELS: Readonly<Record<string, string>> = {
  draft: 'Черновик',
  approved: 'Согласована',
  modeled: 'Смоделирована',
  archived: 'Архив',
};

export const ESTIMATE_STATUS_CLASSES: Readonly<Record<string, string>> = {
  draft: 'text-muted',
  approved: 'text-accent',
  modeled: 'text-green-400',
  archived: 'text-red-400',
};

/** A table's label for a code, or undefined for a code it does not hold (never a prototype member). */
export function labelOf(table: Readonly<Record<string, string>>, code: string | null | undefined): string | undefined {
  if (code == null) return undefined;
  return Object.prototype.hasOwnProperty.call(table, code) ? table[code] : undefined;
}

// ---- catalogue codes the estimate rules produce ------------------------------------

export const MATERIAL_CODES = [
  'LDSP_16_white',
  'LDSP_18_white',
  'LDSP_25_white',
  'LDSP_16_wood',
  'MDF_16',
  'MDF_18',
  'MDF_16_glossy',
  'DVP_3',
  'DVP_6',
  'HDF_3_white',
] as const;

export const HARDWARE_CODES = [
  'SH_F18',
  'Blum_110',
  'Blum_95_corner',
  'Hettich_110',
  'Boyard_110',
  'Tandem_450',
  'Tandem_500',
  'Ball_450',
  'Handle_128',
  'Handle_hidden',
  'Leg_100',
  'Leg_hidden',
] as const;

export type MaterialCode = (typeof MATERIAL_CODES)[number];
/** Not closed: a fitting name the rules do not recognise becomes its own code. */
export type HardwareCode = (typeof HARDWARE_CODES)[number] | (string & {});

/** The editor's defaults for a new line. */
export const DEFAULT_PANEL_MATERIAL: MaterialCode = 'LDSP_16_white';
export const DEFAULT_HARDWARE_CODE = 'SH_F18';

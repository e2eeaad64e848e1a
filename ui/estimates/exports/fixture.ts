// Loaded estimates for the export tests and the benchmark.
import type { BoqHardware, BoqPanel, BoqProject, BoqProjectDetails } from '../records';

export function project(over: Partial<BoqProject> = {}): BoqProject {
  return {
    id: 7,
    user_id: '1',
    name: 'Шкаф-купе 2400 мм',
    description: null,
    status: 'draft',
    created_at: '2026-01-05 23:30:00',
    updated_at: '2026-01-05 23:30:00',
    total_materials_cost: 12000,
    total_hardware_cost: 3000.4,
    labor_percent: 25,
    retail_multiplier: 3.5,
    total_cost: 63001.4,
    linked_model_id: null,
    linked_dsl_json: null,
    ...over,
  };
}

export function panel(over: Partial<BoqPanel> = {}): BoqPanel {
  return {
    id: 1,
    panel_type: 'side',
    material_code: 'LDSP_16_white',
    width: 600,
    depth: 2400,
    thickness: 16,
    quantity: 2,
    edge_pattern: '1111',
    edge_material: null,
    area_m2: 1.44,
    cost_per_m2: 1850.5,
    edge_cost: 120,
    total_cost: 5449.44,
    notes: null,
    ...over,
  };
}

export function fitting(over: Partial<BoqHardware> = {}): BoqHardware {
  return {
    id: 1,
    hardware_code: 'Blum_110',
    description: 'Петля Blum 110°',
    category: 'hinge',
    quantity: 4,
    cost_per_unit: 350,
    total_cost: 1400,
    notes: null,
    ...over,
  };
}

const TYPES = ['side', 'top', 'bottom', 'back', 'shelf', 'door', 'facade', 'divider'];
const CODES = ['Blum_110', 'Tandem_450', 'Handle_128', 'Leg_100', 'SH_F18'];

/** An estimate of `lines` lines, nine in ten of them panels. */
export function largeEstimate(lines: number, name = 'Кухня угловая 3200×2400×600'): BoqProjectDetails {
  const panelCount = Math.round(lines * 0.9);
  const panels = Array.from({ length: panelCount }, (_, i) =>
    panel({
      id: i + 1,
      panel_type: TYPES[i % TYPES.length],
      width: 300 + (i % 17) * 25,
      depth: 400 + (i % 11) * 50,
      quantity: 1 + (i % 4),
      area_m2: 0.12 + (i % 13) * 0.0375,
      total_cost: 1000 + i * 3.5,
    }),
  );
  const hardware = Array.from({ length: lines - panelCount }, (_, i) =>
    fitting({
      id: i + 1,
      hardware_code: `${CODES[i % CODES.length]}`,
      description: `Фурнитура позиция ${i + 1}, комплект с крепежом`,
      quantity: 2 + (i % 6),
      total_cost: 700 + i,
    }),
  );
  return { project: project({ name }), panels, hardware };
}

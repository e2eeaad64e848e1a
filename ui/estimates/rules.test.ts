import { describe, expect, it } from 'vitest';
import type { FurnitureModel } from '../src/types';
import type { DraftHardware, DraftPanel } from './records';
import { HARDWARE_CODES, MATERIAL_CODES } from './records';
import {
  estimateFromDsl,
  estimateFromModel,
  estimateName,
  mapHardwareCode,
  mapMaterialCode,
  mergeHardware,
  mergePanels,
} from './rules';

type Row = [string, string, number, number, number, number, string?];
const p = ([panel_type, material_code, width, depth, thickness, quantity, edge_pattern = '1111']: Row): DraftPanel => ({
  panel_type,
  material_code,
  width,
  depth,
  thickness,
  quantity,
  edge_pattern,
});
const AUTO = { description: 'Скрытый эксцентрик (авто-расчёт по соединениям)', category: 'fastener' };
const h = (hardware_code: string, quantity: number, extra: Partial<DraftHardware> = {}): DraftHardware => ({
  hardware_code,
  quantity,
  cost_per_unit: 0,
  ...extra,
});

describe('estimateFromDsl: the worked examples', () => {
  it('wardrobe without sections or fittings', () => {
    const draft = estimateFromDsl({
      type: 'wardrobe',
      dimensions: { W: 1200, H: 2400, D: 600 },
      materials: [{ name: 'ЛДСП белый 16 мм', thickness: 16 }],
    });
    expect(draft.panels).toEqual([
      p(['side', 'LDSP_16_white', 600, 2400, 16, 2]),
      p(['top', 'LDSP_16_white', 1200, 600, 16, 1]),
      p(['bottom', 'LDSP_16_white', 1200, 600, 16, 1]),
      p(['back', 'DVP_3', 1196, 2396, 3, 1, '0000']),
      p(['shelf', 'LDSP_16_white', 1160, 580, 16, 3, '1000']),
      p(['door', 'LDSP_16_white', 600, 2400, 16, 2]),
    ]);
    expect(draft.hardware).toEqual([h('Blum_110', 4), h('SH_F18', 28, AUTO)]);
    expect(draft.metadata).toEqual({ source: 'estimated_from_dsl', objectCount: 8, detectedType: 'wardrobe' });
  });

  it('wardrobe with two sections merges equal shelves, doors and hinges', () => {
    const draft = estimateFromDsl({
      type: 'wardrobe',
      dimensions: { W: 1800, H: 2400, D: 600 },
      materials: { code: 'LDSP_18_white', thickness: 18 },
      sections: [
        { width: 900, shelves: 4, doors: 1 },
        { width: 900, shelves: 2, drawers: 3, doors: 1 },
      ],
    });
    expect(draft.panels).toEqual([
      p(['side', 'LDSP_18_white', 600, 2400, 18, 2]),
      p(['top', 'LDSP_18_white', 1800, 600, 18, 1]),
      p(['bottom', 'LDSP_18_white', 1800, 600, 18, 1]),
      p(['back', 'DVP_3', 1796, 2396, 3, 1, '0000']),
      p(['shelf', 'LDSP_18_white', 868, 580, 18, 6, '1000']),
      p(['door', 'LDSP_18_white', 900, 2400, 18, 2]),
      p(['facade', 'LDSP_18_white', 896, 200, 18, 3]),
    ]);
    expect(draft.hardware).toEqual([h('Blum_110', 4), h('Tandem_450', 6), h('SH_F18', 40, AUTO)]);
    expect(draft.metadata.objectCount).toBe(13);
  });

  it('vanity: glossy MDF, fixed 25 mm top, two drawers by default', () => {
    const draft = estimateFromDsl({
      type: 'vanity',
      dimensions: { W: 800, H: 850, D: 450 },
      materials: [{ name: 'МДФ глянец', thickness: 18 }],
    });
    expect(draft.panels).toEqual([
      p(['side', 'MDF_16_glossy', 450, 850, 18, 2]),
      p(['top', 'LDSP_25_white', 800, 450, 25, 1]),
      p(['bottom', 'MDF_16_glossy', 800, 450, 18, 1]),
      p(['back', 'DVP_3', 796, 846, 3, 1, '0000']),
      p(['facade', 'MDF_16_glossy', 796, 425, 18, 2]),
    ]);
    expect(draft.hardware).toEqual([
      h('Tandem_450', 4),
      h('Handle_hidden', 2),
      h('Leg_hidden', 4),
      h('SH_F18', 16, AUTO),
    ]);
    expect(draft.metadata.objectCount).toBe(9);
  });

  it.each<[string, unknown, number]>([
    ['sections without drawers', [{ shelves: 2 }], 2],
    ['sections summing to 3', [{ drawers: 1 }, { drawers: '2' }], 3],
    ['sections null', null, 2],
  ])('vanity drawer fronts: %s', (_name, sections, n) => {
    const draft = estimateFromDsl({ type: 'vanity', dimensions: { W: 800, H: 900, D: 450 }, sections });
    const fronts = draft.panels.find((x) => x.panel_type === 'facade')!;
    expect(fronts.quantity).toBe(n);
    expect(fronts.depth).toBe(900 / n);
    expect(draft.hardware.slice(0, 2)).toEqual([h('Tandem_450', 2 * n), h('Handle_hidden', n)]);
  });

  it('vanity with a negative drawer sum gets no fronts and no drawer fittings, only legs', () => {
    const draft = estimateFromDsl({ type: 'vanity', sections: [{ drawers: -1 }], dimensions: { W: 800, H: 900, D: 450 } });
    expect(draft.panels.map((x) => x.panel_type)).toEqual(['side', 'top', 'bottom', 'back']);
    expect(draft.hardware.map((x) => x.hardware_code)).toEqual(['Leg_hidden', 'SH_F18']);
  });

  it('wardrobe without dimensions: sizes from 0', () => {
    const draft = estimateFromDsl({ type: 'wardrobe' });
    expect(draft.panels.map((x) => [x.panel_type, x.width, x.depth, x.thickness])).toEqual([
      ['side', 0, 0, 16],
      ['top', 0, 0, 16],
      ['bottom', 0, 0, 16],
      ['back', -4, -4, 3],
      ['shelf', -40, -20, 16],
      ['door', 0, 0, 16],
    ]);
  });

  it.each<[string, FurnitureModel, string, number]>([
    ['kitchen', { type: 'kitchen' }, 'LDSP_25_white', 25],
    ['kitchen island', { type: 'kitchen_island' }, 'MDF_18', 18],
    ['TV unit', { type: 'tv_unit' }, 'MDF_18', 18],
    ['capitalised type', { type: 'Wardrobe' }, 'MDF_18', 18],
  ])('%s: carcass alone', (_name, model, topMaterial, topThickness) => {
    const draft = estimateFromDsl({ ...model, materials: [{ material: 'MDF', thickness: 18 }], dimensions: { W: '900' as unknown as number, H: 700, D: 560 } });
    expect(draft.panels).toEqual([
      p(['side', 'MDF_18', 560, 700, 18, 2]),
      p(['top', topMaterial, 900, 560, topThickness, 1]),
      p(['bottom', 'MDF_18', 900, 560, 18, 1]),
      p(['back', 'DVP_3', 896, 696, 3, 1, '0000']),
    ]);
    expect(draft.hardware).toEqual([h('SH_F18', 16, AUTO)]);
  });

  it('wall panel: one facade and its own fixings, no automatic fasteners', () => {
    const draft = estimateFromDsl({ type: 'wall_panel', dimensions: { W: 2000, H: 2700, D: 20 } });
    expect(draft.panels).toEqual([p(['facade', 'LDSP_16_white', 2000, 2700, 16, 1])]);
    expect(draft.hardware).toEqual([
      h('SH_F18', 4, { description: 'Скрытые крепления для монтажа стеновой панели', category: 'fastener' }),
    ]);
  });

  it('shelf sections: width from W shared out, a list with nothing in it replaces the default interior', () => {
    const withSections = estimateFromDsl({ type: 'shelf', dimensions: { W: 1000, H: 2000, D: 400 }, sections: [{ shelves: 5 }, { doors: 2 }] });
    expect(withSections.panels.slice(4)).toEqual([
      p(['shelf', 'LDSP_16_white', 468, 380, 16, 5, '1000']),
      p(['door', 'LDSP_16_white', 250, 2000, 16, 2]),
    ]);
    const empty = estimateFromDsl({ type: 'shelf', dimensions: { W: 1000, H: 2000, D: 400 }, sections: [{}] });
    expect(empty.panels).toHaveLength(4);
    expect(empty.hardware).toEqual([h('SH_F18', 16, AUTO)]);
  });
});

describe('the model own fittings', () => {
  const wardrobe = (hardware: unknown[]): FurnitureModel => ({ type: 'wardrobe', dimensions: { W: 1200, H: 2400, D: 600 }, hardware });

  it.each<[string, Record<string, unknown>, number]>([
    ['quantity 0 and count 3', { name: 'Опора 100', quantity: 0, count: 3 }, 3],
    ['neither', { name: 'Опора 100' }, 1],
    ['quantity as text', { name: 'Опора 100', quantity: '6' }, 6],
  ])('quantity: %s', (_name, entry, quantity) => {
    const line = estimateFromDsl(wardrobe([entry])).hardware.find((x) => x.hardware_code === 'Leg_100');
    expect(line?.quantity).toBe(quantity);
  });

  it('a confirmat in the list stops the automatic fastener line', () => {
    const draft = estimateFromDsl(wardrobe([{ name: 'Confirmat 7x50', quantity: 50, description: 'Конфирматы' }]));
    expect(draft.hardware).toEqual([h('Blum_110', 4), h('SH_F18', 50, { description: 'Конфирматы' })]);
  });

  it('a listed Blum 110 merges with the rule hinges', () => {
    const draft = estimateFromDsl(wardrobe([{ name: 'Blum 110', quantity: 10 }]));
    expect(draft.hardware[0]).toEqual(h('Blum_110', 14));
    expect(draft.metadata.objectCount).toBe(6 + 3);
  });

  it('code beats type beats name; a null entry adds nothing', () => {
    const draft = estimateFromDsl(wardrobe([{ code: 'Tandem 500', type: 'slide', name: 'x' }, null, { type: 'Ручка', name: 'y' }]));
    expect(draft.hardware.map((x) => x.hardware_code)).toEqual(['Blum_110', 'Tandem_500', 'Handle_128', 'SH_F18']);
  });
});

describe('mapMaterialCode', () => {
  it.each<[string | undefined, unknown, string]>([
    [undefined, undefined, 'LDSP_16_white'],
    [undefined, 18, 'LDSP_18_white'],
    ['', 25, 'LDSP_25_white'],
    [undefined, '18', 'LDSP_16_white'],
    [undefined, 22, 'LDSP_16_white'],
    ['ЛДСП белый 2500', undefined, 'LDSP_25_white'],
    ['ЛДСП под дерево', 18, 'LDSP_18_white'],
    ['ЛДСП под дерево', undefined, 'LDSP_16_wood'],
    ['Chipboard oak wood', 25, 'LDSP_25_white'],
    ['particle board', undefined, 'LDSP_16_white'],
    ['МДФ 18', undefined, 'MDF_18'],
    ['MDF gloss 18', 18, 'MDF_16_glossy'],
    ['мдф', 16, 'MDF_16'],
    ['ДВП', undefined, 'DVP_3'],
    ['hardboard', 6, 'DVP_6'],
    ['HDF белый', undefined, 'HDF_3_white'],
    ['фанера', 18, 'LDSP_16_white'],
    ['LDSP_16_white', 18, 'LDSP_18_white'],
    ['DVP_3', 6, 'DVP_6'],
    ['LDSP_16_black', undefined, 'LDSP_16_white'],
    ['MDF_22', undefined, 'MDF_16'],
    ['DVP_4', undefined, 'DVP_3'],
  ])('%s, %s → %s', (name, thickness, code) => {
    expect(mapMaterialCode(name, thickness)).toBe(code);
  });

  it('each catalogue code maps to itself', () => {
    for (const code of MATERIAL_CODES) expect(mapMaterialCode(code)).toBe(code);
  });
});

describe('mapHardwareCode', () => {
  it.each<[string | undefined, string]>([
    [undefined, 'SH_F18'],
    ['Legrabox', 'Ball_450'],
    ['Петля Boyard', 'Boyard_110'],
    ['Boyard', 'Boyard'],
    ['Blum 95', 'Blum_95_corner'],
    ['Tandem 500 Blum', 'Tandem_500'],
    ['Blum Tandem 450', 'Tandem_450'],
    ['Ручка скрытая', 'Handle_hidden'],
    ['Опора 100', 'Leg_100'],
    ['Опора скрытая', 'Leg_hidden'],
    ['Confirmat 7x50', 'SH_F18'],
    ['ЭКСЦЕНТРИК', 'SH_F18'],
    ['Hettich Sensys', 'Hettich_110'],
    ['шариковые направляющие', 'Ball_450'],
    ['Зеркало Sanwa', 'Зеркало Sanwa'],
  ])('%s → %s', (name, code) => {
    expect(mapHardwareCode(name)).toBe(code);
  });

  it('each catalogue code maps to itself', () => {
    for (const code of HARDWARE_CODES) expect(mapHardwareCode(code)).toBe(code);
  });
});

describe('merges', () => {
  it('group by every key member, keep first appearance order, add quantities, leave the input alone', () => {
    const side = p(['side', 'LDSP_16_white', 600, 2400, 16, 2]);
    const door = p(['door', 'LDSP_16_white', 600, 2400, 16, 1]);
    const thicker = { ...side, thickness: 18 };
    const edged = { ...side, edge_pattern: '1000' };
    const input = [side, door, { ...side, quantity: 3 }, thicker, edged, { ...door }];
    const merged = mergePanels(input);
    expect(merged).toEqual([{ ...side, quantity: 5 }, { ...door, quantity: 2 }, thicker, edged]);
    expect(side.quantity).toBe(2);
    expect(merged[0]).not.toBe(side);
  });

  it('hardware keeps the first line description and category', () => {
    const merged = mergeHardware([
      h('SH_F18', 4, { description: 'a', category: 'fastener' }),
      h('Blum_110', 2),
      h('SH_F18', 6, { description: 'b', category: 'other' }),
    ]);
    expect(merged).toEqual([h('SH_F18', 10, { description: 'a', category: 'fastener' }), h('Blum_110', 2)]);
  });
});

describe('estimateFromModel', () => {
  it('no model: the empty draft', () => {
    expect(estimateFromModel(undefined)).toEqual({ panels: [], hardware: [], metadata: { source: 'dsl', objectCount: 0 } });
    expect(estimateFromModel(null).metadata).not.toHaveProperty('detectedType');
  });

  it('objects win over a type; a type without dimensions goes to the rules by type', () => {
    const both = estimateFromModel({ type: 'wardrobe', objects: [{ type: 'panel', width: 100, height: 200 }] });
    expect(both.metadata.source).toBe('reference_model');
    const noDims = estimateFromModel({ type: 'wardrobe' });
    expect(noDims.metadata.source).toBe('estimated_from_dsl');
    expect(noDims.panels[0]).toEqual(p(['side', 'LDSP_16_white', 0, 0, 16, 2]));
  });

  it.each<[string, FurnitureModel]>([
    ['neither type nor objects', {}],
    ['empty objects, no type', { objects: [] }],
    ['objects not a list', { objects: 'x' }],
  ])('%s: a draft without lines from the objects rules', (_name, model) => {
    expect(estimateFromModel(model)).toEqual({ panels: [], hardware: [], metadata: { source: 'reference_model', objectCount: 0 } });
  });
});

describe('estimateFromReferenceModel (through estimateFromModel)', () => {
  const one = (obj: unknown) => estimateFromModel({ objects: [obj] });

  it.each<[string, Record<string, unknown>, boolean]>([
    ['Panel', { element_type: 'Panel' }, true],
    ['wall_panel', { element_type: 'wall_panel' }, true],
    ['PANEL_SIDE', { element_type: 'PANEL_SIDE' }, true],
    ['element_type unset, type panel', { element_type: '', type: 'panel' }, true],
    ['element_type wins over type', { element_type: 'hinge', type: 'panel' }, false],
    ['fasteners', { element_type: 'fasteners' }, false],
  ])('kind %s is a panel: %s', (_name, kind, isPanel) => {
    expect(one({ ...kind, width: 600, height: 2400 }).panels).toHaveLength(isPanel ? 1 : 0);
  });

  it.each<[string, Record<string, unknown>, number]>([
    ['fastener', { element_type: 'fastener' }, 1],
    ['hinge_cup', { element_type: 'hinge_cup' }, 1],
    ['hardware', { type: 'hardware' }, 1],
    ['fasteners', { element_type: 'fasteners' }, 0],
    ['no kind', {}, 0],
  ])('kind %s is a fitting', (_name, kind, count) => {
    expect(one(kind).hardware).toHaveLength(count);
  });

  it.each<[string, Record<string, unknown>, [number, number, number, string] | null]>([
    ['negative width', { width: -600, height: 2400 }, [600, 2400, 16, 'LDSP_16_white']],
    ['depth when height unset', { width: 600, depth: 450 }, [600, 450, 16, 'LDSP_16_white']],
    ['thickness 18', { width: 600, height: 300, thickness: 18 }, [600, 300, 18, 'LDSP_18_white']],
    ['thickness text 18', { width: 600, height: 300, thickness: ' 18 ' }, [600, 300, 18, 'LDSP_18_white']],
    ['sizes as text', { width: '-600.5', height: '300' }, [600.5, 300, 16, 'LDSP_16_white']],
    ['material named', { width: 600, height: 300, material: 'МДФ глянец' }, [600, 300, 16, 'MDF_16_glossy']],
    ['width 0', { width: 0, height: 2400 }, null],
    ['width not a number', { width: 'abc', height: 2400 }, null],
  ])('panel sizes: %s', (_name, sizes, expected) => {
    const draft = one({ element_type: 'panel', ...sizes });
    expect(draft.metadata.objectCount).toBe(1);
    if (expected === null) return expect(draft.panels).toEqual([]);
    const [width, depth, thickness, material_code] = expected;
    expect(draft.panels).toEqual([{ panel_type: 'shelf', material_code, width, depth, thickness, quantity: 1, edge_pattern: '1111' }]);
  });

  it('equal panels merge; panel type, quantity and count are read; metadata copied', () => {
    const draft = estimateFromModel({
      metadata: { model_type: 'wardrobe' },
      objects: [
        { type: 'panel', panel_type: 'side', width: 600, height: 2000, quantity: 2 },
        { type: 'panel', panel_type: 'side', width: 600, height: 2000, quantity: 2 },
        { type: 'panel', width: 500, height: 300, quantity: 0, count: 3 },
        { type: 'hardware', hardware_type: 'Blum 110', quantity: 8 },
        { type: 'hardware' },
        { type: 'hardware', fastener_type: 'Confirmat', code: 'x' },
        null,
        { type: 'leg' },
      ],
    });
    expect(draft.panels).toEqual([
      p(['side', 'LDSP_16_white', 600, 2000, 16, 4]),
      p(['shelf', 'LDSP_16_white', 500, 300, 16, 3]),
    ]);
    expect(draft.hardware).toEqual([h('Blum_110', 8), h('SH_F18', 2)]);
    expect(draft.metadata).toEqual({ source: 'reference_model', objectCount: 8, detectedType: 'wardrobe' });
  });
});

describe('estimateName', () => {
  const now = new Date(2026, 11, 14, 20, 19);

  it.each<[string, FurnitureModel | null, string | undefined, string]>([
    ['task first line', { type: 'wardrobe' }, 'Шкаф-купе в прихожую, 2400 мм', 'Шкаф-купе в прихожую, 2400 мм (14.12)'],
    ['wardrobe with sizes', { type: 'wardrobe', dimensions: { W: 1200, H: 2400, D: 600 } }, undefined, 'Шкаф 1200×2400×600 — 14.12 20:19'],
    ['tv unit without sizes', { type: 'tv_unit' }, undefined, 'ТВ-тумба — 14.12 20:19'],
    ['kitchen island', { type: 'kitchen_island', dimensions: { W: '1800' as unknown as number, H: 900, D: 900 } }, '', 'Кухонный остров 1800×900×900 — 14.12 20:19'],
    ['type without a label, no metadata', { type: 'sofa', dimensions: { W: 1, H: 2, D: 3 } }, undefined, 'Изделие 1×2×3 — 14.12 20:19'],
    ['metadata model type', { metadata: { model_type: 'Комод' } }, undefined, 'Комод — 14.12 20:19'],
    ['no model', null, undefined, 'Изделие — 14.12 20:19'],
    ['5 characters', { type: 'shelf' }, '12345', 'Стеллаж — 14.12 20:19'],
    ['6 characters', { type: 'shelf' }, '123456', '123456 (14.12)'],
    ['59 characters', { type: 'shelf' }, 'я'.repeat(59), `${'я'.repeat(59)} (14.12)`],
    ['60 characters', { type: 'shelf' }, 'я'.repeat(60), 'Стеллаж — 14.12 20:19'],
    ['first line only', { type: 'shelf' }, `Стеллаж в детскую\n${'подробно '.repeat(20)}`, 'Стеллаж в детскую (14.12)'],
    ['short first line', { type: 'shelf' }, `Шкаф\n${'подробно '.repeat(20)}`, 'Стеллаж — 14.12 20:19'],
    ['leading blank lines stripped', { type: 'shelf' }, '\n\n  Полка над столом\r\nещё', 'Полка над столом (14.12)'],
    ['blanks kept at the line end', { type: 'shelf' }, 'Полка над столом  \nещё', 'Полка над столом   (14.12)'],
  ])('%s', (_name, model, text, name) => {
    expect(estimateName(model, text, now)).toBe(name);
  });

  it('pads day, month, hour and minute', () => {
    expect(estimateName({ type: 'vanity' }, undefined, new Date(2026, 0, 5, 7, 3))).toBe('Тумба ванной — 05.01 07:03');
  });
});

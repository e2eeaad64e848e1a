// Reading a request text into a furniture model, a Bazis script and a technical-task brief.
// Only catalogue codes that the estimate rules know are emitted, so an estimate made from a
// generated model prices every line.

import { inflateSync } from 'node:zlib';

const LETTER = 'a-zа-яё';

// Order matters: the more specific kinds are tested first ("тумба под ТВ" is a TV unit,
// "кухонный остров" an island, "шкаф под раковину" a vanity).
const TYPE_RULES = [
  ['wall_panel', /стенов|wall[\s_-]?panel|панел/],
  ['kitchen_island', /остров|island/],
  ['tv_unit', new RegExp(`(^|[^${LETTER}])(тв|tv)([^${LETTER}]|$)|телевиз|tv[\\s_-]?unit`)],
  ['kitchen', /кухн|кухон|kitchen/],
  ['vanity', /ванн|раковин|умывальн|vanity|тумб/],
  ['wardrobe', /шкаф|гардероб|купе|прихож|wardrobe|closet/],
  ['shelf', /стеллаж|полк|shelf|shelving|bookcase|книжн/],
];

export const TYPE_LABELS_RU = {
  wardrobe: 'Шкаф',
  kitchen: 'Кухня',
  kitchen_island: 'Кухонный остров',
  vanity: 'Тумба под раковину',
  tv_unit: 'ТВ-тумба',
  shelf: 'Стеллаж',
  wall_panel: 'Стеновая панель',
};

const DEFAULT_DIMENSIONS = {
  wardrobe: { W: 1800, H: 2400, D: 600 },
  kitchen: { W: 2400, H: 850, D: 600 },
  kitchen_island: { W: 1800, H: 900, D: 900 },
  vanity: { W: 800, H: 850, D: 450 },
  tv_unit: { W: 1800, H: 500, D: 400 },
  shelf: { W: 800, H: 2000, D: 350 },
  wall_panel: { W: 2800, H: 2700, D: 18 },
};

const MATERIALS = {
  LDSP_16_white: { name: 'ЛДСП белый 16 мм', material: 'ЛДСП', thickness: 16 },
  LDSP_18_white: { name: 'ЛДСП белый 18 мм', material: 'ЛДСП', thickness: 18 },
  LDSP_25_white: { name: 'ЛДСП белый 25 мм', material: 'ЛДСП', thickness: 25 },
  LDSP_16_wood: { name: 'ЛДСП дуб 16 мм', material: 'ЛДСП', thickness: 16 },
  MDF_16: { name: 'МДФ 16 мм', material: 'МДФ', thickness: 16 },
  MDF_18: { name: 'МДФ 18 мм', material: 'МДФ', thickness: 18 },
  MDF_16_glossy: { name: 'МДФ глянец 16 мм', material: 'МДФ', thickness: 16 },
  DVP_3: { name: 'ДВП 3 мм', material: 'ДВП', thickness: 3 },
};

const NUMBER_WORDS = {
  'один': 1, 'одна': 1, 'одну': 1, 'одной': 1,
  'два': 2, 'две': 2, 'двух': 2,
  'три': 3, 'трёх': 3, 'трех': 3,
  'четыре': 4, 'четырёх': 4, 'четырех': 4,
  'пять': 5, 'пяти': 5,
  'шесть': 6, 'шести': 6,
};

const num = (s) => Number(String(s).replace(',', '.'));

function detectType(lower) {
  for (const [type, re] of TYPE_RULES) if (re.test(lower)) return type;
  return null;
}

function unitFactor(unit, values) {
  const u = (unit || '').toLowerCase();
  if (u === 'см' || u === 'cm') return 10;
  if (u === 'м' || u === 'm') return 1000;
  if (u === 'мм' || u === 'mm') return 1;
  // Bare numbers under 10 can only be metres ("1.8x2.4x0.6").
  return values.every((v) => v < 10) ? 1000 : 1;
}

const UNIT = `(мм|mm|см|cm|м|m)(?![${LETTER}])`;
const SEP = `\\s*(?:[xх×*]|на)\\s*`;
const VALUE = `(\\d+(?:[.,]\\d+)?)\\s*(?:${UNIT})?`;
const TRIPLE = new RegExp(`${VALUE}${SEP}${VALUE}${SEP}${VALUE}`, 'i');
const PAIR = new RegExp(`${VALUE}${SEP}${VALUE}`, 'i');

// Overall size written in the text; members not found are left out. Three numbers are read as
// width first, then the larger of the other two as height and the smaller as depth, which holds
// for "2400×2700×600" as for "2000x600x2400".
export function parseDimensions(lower, type) {
  const triple = TRIPLE.exec(lower);
  if (triple) {
    const vals = [num(triple[1]), num(triple[3]), num(triple[5])];
    const f = unitFactor(triple[6] || triple[4] || triple[2], vals);
    const [a, b, c] = vals.map((v) => Math.round(v * f));
    return { W: a, H: Math.max(b, c), D: Math.min(b, c) };
  }
  const out = {};
  const labelled = [
    ['W', /ширин\S*\s*(?:[-:=—]\s*)?(\d+(?:[.,]\d+)?)\s*(?:(мм|mm|см|cm|м|m)(?![a-zа-яё]))?/],
    ['H', /высот\S*\s*(?:[-:=—]\s*)?(\d+(?:[.,]\d+)?)\s*(?:(мм|mm|см|cm|м|m)(?![a-zа-яё]))?/],
    ['D', /глубин\S*\s*(?:[-:=—]\s*)?(\d+(?:[.,]\d+)?)\s*(?:(мм|mm|см|cm|м|m)(?![a-zа-яё]))?/],
  ];
  for (const [key, re] of labelled) {
    const m = re.exec(lower);
    if (m) out[key] = Math.round(num(m[1]) * unitFactor(m[2], [num(m[1])]));
  }
  if (Object.keys(out).length) return out;
  const pair = PAIR.exec(lower);
  if (pair) {
    const vals = [num(pair[1]), num(pair[3])];
    const f = unitFactor(pair[4] || pair[2], vals);
    const [a, b] = vals.map((v) => Math.round(v * f));
    return { W: a, H: b };
  }
  // A lone size: the width, except for a shelf unit or panel written by its height.
  const lone = new RegExp(`(?<![${LETTER}_\\d.,])(\\d{2,4}(?:[.,]\\d+)?)\\s*(?:${UNIT})?(?!\\s*(?:шт|двер|ящик|полк|секци|модул|кр|%))`, 'g');
  for (const m of lower.matchAll(lone)) {
    if (/(blum|tandem|тандем|hettich|boyard|ручк\S*|handle|legrabox|abs|пвх)\s*$/.test(lower.slice(0, m.index))) continue;
    const v = Math.round(num(m[1]) * unitFactor(m[2], [num(m[1])]));
    if (v < 100) continue;
    return (type === 'wall_panel' || type === 'shelf') && v > 1200 ? { H: v } : { W: v };
  }
  return {};
}

// Board thickness written as "18 мм", "ЛДСП 18" or "MDF 18mm".
function parseThickness(lower) {
  const m = /(?:лдсп|ldsp|мдф|mdf|дсп|плит\S*)\s*(\d{1,2})(?!\d)/.exec(lower)
    || new RegExp(`(?<![\\d.,])(\\d{1,2})\\s*(?:мм|mm)(?![${LETTER}])`).exec(lower);
  if (!m) return null;
  const t = Number(m[1]);
  return t >= 10 && t <= 40 ? t : null;
}

function countOf(lower, stem) {
  const m = new RegExp(`(\\d+|${Object.keys(NUMBER_WORDS).join('|')})\\s*(?:-?\\s*х\\s*)?${stem}`).exec(lower);
  if (m) return /\d/.test(m[1]) ? Number(m[1]) : NUMBER_WORDS[m[1]];
  const adj = new RegExp(`(одно|двух|трёх|трех|четырёх|четырех|пяти|шести)${stem}`).exec(lower);
  if (adj) return { одно: 1, двух: 2, трёх: 3, трех: 3, четырёх: 4, четырех: 4, пяти: 5, шести: 6 }[adj[1]];
  return null;
}

function parseCounts(lower) {
  const clamp = (v, max) => (v == null ? null : Math.max(0, Math.min(max, Math.round(v))));
  return {
    doors: clamp(countOf(lower, '(?:двер|створ|door)'), 12),
    drawers: clamp(countOf(lower, '(?:ящик|drawer)'), 12),
    shelves: clamp(countOf(lower, '(?:полк|shel)'), 12),
    sections: clamp(countOf(lower, '(?:секци|модул|section)'), 8),
  };
}

function pickMaterial(lower, type, thickness) {
  const mdf = /мдф|mdf/.test(lower);
  const ldsp = /лдсп|ldsp|дсп|chipboard/.test(lower);
  const t = thickness ?? (type === 'wall_panel' ? 18 : 16);
  let code;
  if (mdf && !ldsp) {
    code = /глянц|глянец|gloss/.test(lower) ? 'MDF_16_glossy' : t === 18 ? 'MDF_18' : 'MDF_16';
  } else if (!ldsp && type === 'wall_panel') {
    code = 'MDF_18';
  } else if (t === 25) {
    code = 'LDSP_25_white';
  } else if (t === 18) {
    code = 'LDSP_18_white';
  } else {
    code = /дуб|орех|дерев|wood|oak/.test(lower) ? 'LDSP_16_wood' : 'LDSP_16_white';
  }
  const m = MATERIALS[code];
  const thick = code === 'MDF_18' || code === 'LDSP_18_white' ? 18 : code === 'LDSP_25_white' ? 25 : t;
  const name = code === 'MDF_16_glossy' ? `МДФ глянец ${thick} мм` : m.name;
  return { code, name, material: m.material, thickness: thick };
}

// Splits a width into n whole-millimetre parts, the remainder going to the last one.
function splitWidth(W, n) {
  const base = Math.floor(W / n);
  return Array.from({ length: n }, (_, i) => (i === n - 1 ? W - base * (n - 1) : base));
}

const clampInt = (v, lo, hi) => Math.max(lo, Math.min(hi, Math.round(v)));

function buildSections(type, dims, counts, lower) {
  const { W, H } = dims;
  const section = (width, shelves, drawers, doors) => ({ width, shelves, drawers, doors });
  switch (type) {
    case 'wardrobe': {
      const sliding = /купе|sliding/.test(lower);
      let n = counts.sections;
      if (!n && counts.doors) n = sliding || counts.doors <= 3 ? counts.doors : Math.ceil(counts.doors / 2);
      if (!n) n = clampInt(W / 900, 1, 6);
      const widths = splitWidth(W, n);
      const doorsTotal = counts.doors ?? widths.reduce((s, w) => s + (sliding ? 1 : w > 700 ? 2 : 1), 0);
      const drawers = counts.drawers ?? (n >= 2 ? 3 : 0);
      return widths.map((w, i) => {
        const doors = Math.floor(doorsTotal / n) + (i < doorsTotal % n ? 1 : 0);
        const last = i === n - 1;
        return section(w, counts.shelves ?? (last && drawers ? 2 : 4), last ? drawers : 0, doors);
      });
    }
    case 'shelf': {
      const n = counts.sections || clampInt(W / 800, 1, 5);
      const shelves = counts.shelves ?? Math.max(2, Math.round(H / 350) - 1);
      return splitWidth(W, n).map((w) => section(w, shelves, 0, counts.doors ? 1 : 0));
    }
    case 'vanity':
      return [section(W, 0, counts.drawers ?? 2, counts.doors ?? 0)];
    case 'kitchen':
    case 'kitchen_island': {
      const n = counts.sections || clampInt(W / 600, 1, 8);
      if (n === 1 && type === 'kitchen') {
        return [/legrabox|tandem|тандем|ящик|drawer/.test(lower) ? section(W, 0, counts.drawers ?? 3, 0) : section(W, 1, 0, counts.doors ?? 2)];
      }
      return splitWidth(W, n).map((w, i) =>
        (type === 'kitchen_island' || i % 2 === 1) ? section(w, 0, 3, 0) : section(w, 1, 0, w >= 500 ? 2 : 1));
    }
    case 'tv_unit': {
      const widths = splitWidth(W, 3);
      return [section(widths[0], 1, 0, 1), section(widths[1], 0, counts.drawers ?? 2, 0), section(widths[2], 1, 0, 1)];
    }
    default:
      return [];
  }
}

const HARDWARE = {
  Blum_110: { type: 'hinge', name: 'Петля Blum 110° с доводчиком' },
  Tandem_450: { type: 'runner', name: 'Направляющие Blum Tandem 450 мм' },
  Tandem_500: { type: 'runner', name: 'Направляющие Blum Tandem 500 мм' },
  Ball_450: { type: 'runner', name: 'Направляющие Legrabox / шариковые 450 мм' },
  Handle_128: { type: 'handle', name: 'Ручка-скоба 128 мм' },
  Handle_hidden: { type: 'handle', name: 'Ручка скрытая (профиль)' },
  Leg_100: { type: 'leg', name: 'Опора регулируемая 100 мм' },
  Leg_hidden: { type: 'leg', name: 'Опора скрытая' },
};

function fitting(code, quantity) {
  return { code, type: HARDWARE[code].type, name: HARDWARE[code].name, quantity };
}

// The model's own fittings. For wardrobes, shelf units, vanities and wall panels the estimate
// rules already add hinges, runners, handles and legs of their own, so the model lists only what
// those rules leave out; the other kinds list every fitting.
function buildHardware(type, sections, lower) {
  const sum = (k) => sections.reduce((s, x) => s + x[k], 0);
  const doors = sum('doors');
  const drawers = sum('drawers');
  const hidden = /скрыт|без ручек|gola|hidden/.test(lower);
  const handle = hidden ? 'Handle_hidden' : 'Handle_128';
  const runner = /legrabox|шарик|ball/.test(lower) ? 'Ball_450' : type === 'tv_unit' ? 'Tandem_450' : 'Tandem_500';
  const list = [];
  const add = (code, q) => { if (q > 0) list.push(fitting(code, q)); };
  switch (type) {
    case 'wardrobe':
      add(handle, (/купе|sliding/.test(lower) ? 0 : doors) + drawers);
      add('Leg_100', 4 * Math.max(1, sections.length));
      break;
    case 'shelf':
      add(handle, doors);
      break;
    case 'kitchen':
    case 'kitchen_island':
      add('Blum_110', 2 * doors);
      add(runner, 2 * drawers);
      add(handle, doors + drawers);
      add('Leg_100', 4 * sections.length);
      break;
    case 'tv_unit':
      add('Blum_110', 2 * doors);
      add(runner, 2 * drawers);
      add('Handle_hidden', doors + drawers);
      add('Leg_hidden', 4);
      break;
    default:
      break;
  }
  return list;
}

// Number of parts the script lays out: carcass (two sides, top, bottom, back), partitions,
// shelves and fronts.
function partCount(model) {
  if (model.type === 'wall_panel') return 1;
  return model.sections.reduce((n, s, i) => n + s.shelves + s.drawers + s.doors + (i > 0 ? 1 : 0), 5);
}

export function generateModel(text, { hasImage = false } = {}) {
  const lower = String(text || '').toLowerCase();
  const type = detectType(lower) || 'wardrobe';
  // A single kitchen module is a base cabinet, not a whole kitchen run.
  const defaults = type === 'kitchen' && /модул/.test(lower) && !/\d\s*модул/.test(lower)
    ? { W: 600, H: 850, D: 600 } : DEFAULT_DIMENSIONS[type];
  const dims = { ...defaults, ...parseDimensions(lower, type) };
  const material = pickMaterial(lower, type, parseThickness(lower));
  if (type === 'wall_panel') dims.D = material.thickness;
  const counts = parseCounts(lower);
  const sections = buildSections(type, dims, counts, lower);
  const model = {
    type,
    api: /legacy|старый api|старого api/.test(lower) ? 'legacy' : 'v5',
    dimensions: { W: dims.W, H: dims.H, D: dims.D },
    materials: [material, ...(type === 'wall_panel' ? [] : [{ code: 'DVP_3', ...MATERIALS.DVP_3 }])],
    sections,
    hardware: buildHardware(type, sections, lower),
    metadata: { model_type: type, objects: 0 },
  };
  model.metadata.objects = partCount(model);
  return model;
}

const q = (s) => JSON.stringify(s);

// A Bazis-Мебельщик script that lays out the carcass and fronts of the model: x runs along the
// width, y up, z into the depth.
export function bazisScript(model, generationId) {
  const { W, H, D } = model.dimensions;
  const mat = model.materials[0];
  const T = mat.thickness;
  const label = TYPE_LABELS_RU[model.type] || model.type;
  const lines = [
    `// MORVEX: ${label} ${W}×${H}×${D} мм, генерация ${generationId}`,
    `// Bazis API: ${model.api === 'v5' ? 'v5' : 'legacy'}`,
    `var W = ${W}, H = ${H}, D = ${D}, T = ${T};`,
    `var MATERIAL = ${q(mat.name)}; // ${mat.code}`,
    'var BACK = "ДВП 3 мм"; // DVP_3',
    '',
    'function named(panel, name, material) {',
    '  if (panel) {',
    '    panel.Name = name;',
    '    if (material && typeof panel.SetMaterial === "function") panel.SetMaterial(material);',
    '  }',
    '  return panel;',
    '}',
    '',
  ];
  if (model.type === 'wall_panel') {
    lines.push('named(AddFrontPanel(0, 0, W, H, 0), "Стеновая панель", MATERIAL);');
  } else {
    const topT = model.type === 'kitchen' || model.type === 'vanity' ? 25 : T;
    lines.push(
      '// Корпус',
      'named(AddVertPanel(0, 0, D, H, 0), "Боковина левая", MATERIAL);',
      'named(AddVertPanel(0, 0, D, H, W - T), "Боковина правая", MATERIAL);',
      `named(AddHorizPanel(0, 0, W, D, H - ${topT}), ${q(topT === 25 ? 'Столешница' : 'Крыша')}, MATERIAL);`,
      'named(AddHorizPanel(T, 0, W - T, D, 0), "Дно", MATERIAL);',
      'named(AddFrontPanel(2, 2, W - 2, H - 2, D), "Задняя стенка", BACK);',
    );
    let x = 0;
    model.sections.forEach((s, i) => {
      const n = i + 1;
      lines.push('', `// Секция ${n}: ширина ${s.width}, полок ${s.shelves}, ящиков ${s.drawers}, дверей ${s.doors}`);
      if (i > 0) lines.push(`named(AddVertPanel(0, T, D - 20, H - T, ${x}), "Перегородка ${i}", MATERIAL);`);
      for (let k = 1; k <= s.shelves; k += 1) {
        lines.push(`named(AddHorizPanel(${x + 16}, 0, ${x + s.width - 16}, D - 20, ${Math.round((H * k) / (s.shelves + 1))}), "Полка ${n}.${k}", MATERIAL);`);
      }
      for (let k = 0; k < s.drawers; k += 1) {
        lines.push(`named(AddFrontPanel(${x + 2}, ${100 + k * 200}, ${x + s.width - 2}, ${300 + k * 200}, -T), "Ящик ${n}.${k + 1}", MATERIAL);`);
      }
      const dw = s.doors ? s.width / s.doors : 0;
      for (let k = 0; k < s.doors; k += 1) {
        lines.push(`named(AddFrontPanel(${Math.round(x + k * dw)}, 0, ${Math.round(x + (k + 1) * dw)}, H, -T), "Дверь ${n}.${k + 1}", MATERIAL);`);
      }
      x += s.width;
    });
  }
  lines.push('', `// Фурнитура: ${model.hardware.map((h) => `${h.code} × ${h.quantity}`).join(', ') || 'по правилам сметы'}`);
  lines.push('if (typeof Action !== "undefined" && typeof Action.Commit === "function") Action.Commit();', '');
  return lines.join('\n');
}

// --- technical-task briefs -------------------------------------------------------------------

const BRIEF_TYPES = {
  wardrobe: 'wardrobe', kitchen: 'kitchen', kitchen_island: 'kitchen', vanity: 'bathroom_vanity',
  tv_unit: 'tv_stand', shelf: 'shelving', wall_panel: 'other',
};

function briefType(lower) {
  if (/книжн|bookcase/.test(lower)) return 'bookcase';
  if (/письменн|стол(?![еи]шн)|desk/.test(lower) && !/кухн|кухон/.test(lower)) return 'desk';
  if (/комод|drawer unit|drawer_unit/.test(lower)) return 'drawer_unit';
  const t = detectType(lower);
  return t ? BRIEF_TYPES[t] : null;
}

const GENERATOR_WORDS = {
  wardrobe: 'Шкаф', kitchen: 'Кухня', shelving: 'Стеллаж', desk: 'Письменный стол', drawer_unit: 'Комод',
  bathroom_vanity: 'Тумба под раковину', bookcase: 'Книжный стеллаж', tv_stand: 'ТВ-тумба', other: 'Изделие',
};

function findAll(lower, table) {
  return table.filter(([re]) => re.test(lower)).map(([, word]) => word);
}

// The service's reading of a technical task given as plain text (from a DXF or a PDF).
export function briefFromText(text, { extraDimensions = {}, sourceName = 'ТЗ' } = {}) {
  const lower = String(text || '').toLowerCase();
  const type = briefType(lower);
  const parsed = parseDimensions(lower, null);
  const dims = { ...extraDimensions, ...parsed };
  const width = dims.W ?? null;
  const height = dims.H ?? null;
  const depth = dims.D ?? null;
  const counts = parseCounts(lower);
  const thickness = parseThickness(lower);
  const carcass = /лдсп|ldsp|дсп|chipboard/.test(lower) ? `ЛДСП${thickness ? ` ${thickness} мм` : ''}`
    : /мдф|mdf/.test(lower) ? `МДФ${thickness ? ` ${thickness} мм` : ''}` : '';
  const facade = /фасад\S*\s+(?:из\s+)?(мдф|mdf)/.test(lower) ? 'МДФ'
    : /фасад\S*\s+(?:из\s+)?(стекл|glass)/.test(lower) ? 'стекло' : '';
  const color = findAll(lower, [[/бел|white/, 'белый'], [/черн|чёрн|black/, 'чёрный'], [/сер(ый|ого|ая)|grey|gray/, 'серый'], [/дуб|oak/, 'дуб']]).join(', ');
  const style = findAll(lower, [[/модерн|современ|modern/, 'современный'], [/классик|классич|classic/, 'классический'], [/лофт|loft/, 'лофт'], [/минимал|minimal/, 'минимализм']])[0] || '';
  const sections = [];
  if (counts.sections) sections.push({ count: counts.sections, type: 'секции', notes: '' });
  if (counts.doors) sections.push({ count: counts.doors, type: 'двери', notes: /купе|sliding/.test(lower) ? 'раздвижные' : '' });
  if (counts.drawers) sections.push({ count: counts.drawers, type: 'ящики', notes: '' });
  if (counts.shelves) sections.push({ count: counts.shelves, type: 'полки', notes: '' });
  const features = findAll(lower, [
    [/подсвет|led/, 'подсветка'], [/доводч/, 'доводчики'], [/зеркал|mirror/, 'зеркало'],
    [/скрыт\S* ручк|без ручек|gola/, 'скрытые ручки'], [/штанг/, 'штанга для одежды'], [/купе|sliding/, 'раздвижные двери'],
  ]);
  const constraints = String(text || '').split(/[.;\n]+/).map((s) => s.trim())
    .filter((s) => /не более|не менее|максимум|минимум|обязательно|учесть|розетк|плинтус|max|min/i.test(s));
  const known = [width, height, depth].filter((v) => v != null).length;
  const confidence = Math.min(0.95, 0.35 + (type ? 0.3 : 0) + known * 0.1 + (carcass ? 0.05 : 0));
  const finalType = type || 'other';
  const sizeText = known === 3 ? `${width}×${height}×${depth} мм`
    : [width != null ? `ширина ${width} мм` : '', height != null ? `высота ${height} мм` : '', depth != null ? `глубина ${depth} мм` : '']
      .filter(Boolean).join(', ');
  const promptParts = [`${GENERATOR_WORDS[finalType]}${known === 3 ? ` ${sizeText}` : ''}`];
  if (known && known < 3) promptParts.push(sizeText);
  if (carcass) promptParts.push(carcass);
  for (const s of sections) promptParts.push(`${s.count} ${s.type}`);
  if (features.length) promptParts.push(features.join(', '));
  const summary = [
    `${sourceName}: ${GENERATOR_WORDS[finalType].toLowerCase()}.`,
    known ? `Габариты: ${sizeText}.` : 'Габариты в документе не найдены.',
    carcass ? `Корпус: ${carcass}.` : '',
    sections.length ? `Состав: ${sections.map((s) => `${s.count} ${s.type}`).join(', ')}.` : '',
  ].filter(Boolean).join(' ');
  return {
    confidence: Math.round(confidence * 100) / 100,
    furniture_type: finalType,
    dimensions: { width_mm: width, height_mm: height, depth_mm: depth },
    style,
    color,
    materials: { carcass, facade },
    sections,
    features,
    constraints,
    summary_ru: summary,
    prompt_for_generator: promptParts.join(', '),
  };
}

// DXF: the texts of TEXT/MTEXT entities and the drawing's extents (header, else the bounding box
// of the entities' points), converted to millimetres by $INSUNITS.
export function readDxf(dxfText) {
  const lines = String(dxfText).split(/\r?\n/);
  const pairs = [];
  for (let i = 0; i + 1 < lines.length; i += 2) pairs.push([lines[i].trim(), lines[i + 1].trim()]);
  if (!pairs.some(([c, v]) => c === '0' && v === 'SECTION')) return null;
  const header = {};
  let units = 4;
  const texts = [];
  let inEntities = false;
  let minX = Infinity, minY = Infinity, maxX = -Infinity, maxY = -Infinity;
  for (let i = 0; i < pairs.length; i += 1) {
    const [code, value] = pairs[i];
    if (code === '9' && (value === '$EXTMIN' || value === '$EXTMAX')) {
      const point = {};
      for (let j = i + 1; j < pairs.length && pairs[j][0] !== '9' && pairs[j][0] !== '0'; j += 1) {
        point[pairs[j][0]] = Number(pairs[j][1]);
      }
      header[value] = point;
    } else if (code === '9' && value === '$INSUNITS' && pairs[i + 1]) {
      units = Number(pairs[i + 1][1]);
    } else if (code === '2' && value === 'ENTITIES') {
      inEntities = true;
    } else if (code === '0' && value === 'ENDSEC') {
      inEntities = false;
    } else if (inEntities && (code === '1' || code === '3')) {
      texts.push(value.replace(/\\P/g, ' ').replace(/\{\\[^;]*;|[{}]/g, ''));
    } else if (inEntities && (code === '10' || code === '11')) {
      const x = Number(value);
      const next = pairs[i + 1];
      if (Number.isFinite(x) && next && next[0] === String(Number(code) + 10)) {
        const y = Number(next[1]);
        if (Number.isFinite(y)) {
          minX = Math.min(minX, x); maxX = Math.max(maxX, x);
          minY = Math.min(minY, y); maxY = Math.max(maxY, y);
        }
      }
    }
  }
  const factor = { 1: 25.4, 4: 1, 5: 10, 6: 1000 }[units] ?? 1;
  let w = null;
  let h = null;
  const lo = header.$EXTMIN;
  const hi = header.$EXTMAX;
  if (lo && hi && Number.isFinite(hi['10'] - lo['10']) && hi['10'] > lo['10']) {
    w = hi['10'] - lo['10'];
    h = hi['20'] - lo['20'];
  } else if (maxX > minX) {
    w = maxX - minX;
    h = maxY - minY;
  }
  const dims = {};
  if (w > 0) dims.W = Math.round(w * factor);
  if (h > 0) dims.H = Math.round(h * factor);
  return { text: texts.join('\n'), dimensions: dims };
}

// PDF: the literal strings of the page content, plain or Flate-compressed; enough for documents
// whose fonts keep the text readable.
export function readPdfText(buffer) {
  const raw = buffer.toString('latin1');
  const chunks = [raw];
  const streamRe = /stream\r?\n/g;
  let m;
  while ((m = streamRe.exec(raw))) {
    const start = m.index + m[0].length;
    const end = raw.indexOf('endstream', start);
    if (end < 0) break;
    try {
      chunks.push(inflateSync(buffer.subarray(start, end)).toString('latin1'));
    } catch {
      // not compressed, or not with Flate: the raw text already covers it
    }
    streamRe.lastIndex = end;
  }
  const strings = [];
  for (const chunk of chunks) {
    for (const s of chunk.matchAll(/\(((?:\\.|[^\\()])*)\)\s*(?:Tj|'|")/g)) strings.push(s[1]);
    for (const arr of chunk.matchAll(/\[((?:\\.|[^\]])*)\]\s*TJ/g)) {
      strings.push([...arr[1].matchAll(/\(((?:\\.|[^\\()])*)\)/g)].map((x) => x[1]).join(''));
    }
  }
  const decoded = strings.map((s) => s.replace(/\\([()\\])/g, '$1'));
  const bytes = Buffer.from(decoded.join('\n'), 'latin1');
  const utf8 = bytes.toString('utf8');
  return utf8.includes('\uFFFD') ? decoded.join('\n') : utf8;
}

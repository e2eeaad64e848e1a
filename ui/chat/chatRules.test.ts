import { afterEach, describe, expect, it } from 'vitest';
import { installFakeBridge, removeFakeBridge } from '../src/testing/fakeBridge';
import {
  briefFurnitureLabel,
  confidenceClass,
  confidencePercent,
  fileExtension,
  formatBriefDimensions,
  generationIdOf,
  guessedKind,
  intakeRoute,
  isReferenceModel,
  materialChip,
  nextProgress,
  rawBase64,
  referenceDimensions,
  referenceMaterials,
  resultText,
  scriptPath,
  stageFor,
  tzTextFor,
  type ReferenceModel,
} from './chatRules';

afterEach(() => removeFakeBridge());

const NOT_SAVED =
  '⚠️ Не удалось автоматически сохранить .js в папку обмена. Проверьте путь в **Настройках** и используйте кнопку «Скачать».';

describe('result text', () => {
  const wardrobe = { type: 'wardrobe', dimensions: { W: 2000, H: 2400, D: 600 }, api: 'v5' };

  it('a model with a saved script', () => {
    expect(resultText(wardrobe, 'AddPanel();', 17, '/x/input/zelk_17.js')).toBe(
      [
        'Модель успешно сформирована.',
        '',
        '• **Тип:** Шкаф / Гардероб',
        '• **Габариты:** 2000 × 2400 × 600 мм',
        '• **Стандарт API:** Bazis v5 Modern',
        '',
        'Скрипт прошёл сквозную валидацию и готов к запуску в Базис-Мебельщик.',
        '',
        '✅ Скрипт сохранён: `/x/input/zelk_17.js`',
        'В Базисе: **Scripts → exchange → input → zelk_17**.',
      ].join('\n'),
    );
  });

  it.each([
    // [model, script, saved, expected lines]
    [
      { type: 'kitchen_island', api: 'V5' },
      'js',
      null,
      ['Модель успешно сформирована.', '', '• **Тип:** kitchen_island', '• **Габариты:** по ТЗ', '• **Стандарт API:** Bazis Legacy', '', 'Скрипт прошёл сквозную валидацию и готов к запуску в Базис-Мебельщик.', '', NOT_SAVED],
    ],
    [
      { type: '', dimensions: { W: 800, D: 400 }, api: 'v5.1' },
      'js',
      null,
      ['Модель успешно сформирована.', '', '• **Тип:** Изделие', '• **Габариты:** 800 × ? × 400 мм', '• **Стандарт API:** Bazis Legacy', '', 'Скрипт прошёл сквозную валидацию и готов к запуску в Базис-Мебельщик.', '', NOT_SAVED],
    ],
    // A model without a script: no claim of a validated script, nothing to save or download.
    [
      { type: 'shelf' },
      null,
      null,
      ['Модель получена, но скрипта для Базиса в ответе сервиса нет.', '', '• **Тип:** Стеллаж / Полки', '• **Габариты:** по ТЗ', '• **Стандарт API:** Bazis Legacy'],
    ],
    // A script without a model: no invented type or size.
    [null, 'js', '/e/input/zelk_5.js', ['Скрипт для Базиса получен, но модели в ответе сервиса нет.', '', '✅ Скрипт сохранён: `/e/input/zelk_5.js`', 'В Базисе: **Scripts → exchange → input → zelk_5**.']],
    [null, 'js', null, ['Скрипт для Базиса получен, но модели в ответе сервиса нет.', '', NOT_SAVED]],
    [null, null, null, ['Сервис ответил без модели и без скрипта для Базиса.']],
  ])('model %j, script %j, saved %j', (model, script, saved, lines) => {
    const id = saved ? 5 : 1;
    expect(resultText(model, script, id, saved)).toBe(lines.join('\n'));
  });
});

describe('generation id', () => {
  const now = () => 1_700_000_000_123;
  it.each([
    [42, 42],
    [0, 0],
    [Number.MAX_SAFE_INTEGER, Number.MAX_SAFE_INTEGER],
    [undefined, 1_700_000_000_123],
    [null, 1_700_000_000_123],
    [2 ** 53, 1_700_000_000_123],
    [-1, 1_700_000_000_123],
    [1.5, 1_700_000_000_123],
    ['17', 1_700_000_000_123],
    ['../../etc/x', 1_700_000_000_123],
    [Number.NaN, 1_700_000_000_123],
    [Infinity, 1_700_000_000_123],
  ])('%j → %j', (id, expected) => {
    expect(generationIdOf({ generationId: id }, now)).toBe(expected);
  });

  it('a 64-bit id beyond 2^53 parsed from the answer is not used', () => {
    const answer = JSON.parse('{"generationId": 9007199254740993}');
    expect(generationIdOf(answer, now)).toBe(1_700_000_000_123);
  });

  it.each([
    ['/', '/home/u/Bazis', '/home/u/Bazis/input/zelk_7.js'],
    ['/', '/home/u/Bazis/', '/home/u/Bazis/input/zelk_7.js'],
    ['\\', 'C:\\Bazis\\', 'C:\\Bazis\\input\\zelk_7.js'],
  ])('script path with separator %s', (separator, dir, expected) => {
    installFakeBridge({ platform: { os: 'x', separator } });
    expect(scriptPath(dir, 7)).toBe(expected);
  });
});

describe('progress', () => {
  it.each([
    [0, 0],
    [34.9, 0],
    [35, 1],
    [69.99, 1],
    [70, 2],
    [95, 2],
  ])('progress %s is stage %s', (p, stage) => expect(stageFor(p)).toBe(stage));

  it('grows by 2 to 10 and stops at 95', () => {
    expect(nextProgress(0, 0)).toBe(2);
    expect(nextProgress(10, 0.5)).toBe(16);
    expect(nextProgress(90, 0.999)).toBe(95);
    expect(nextProgress(95, 0)).toBe(95);
  });
});

describe('intake routing', () => {
  it.each([
    ['PLAN.PDF', 'image/png', 'pdf'],
    ['drawing.dxf', '', 'dxf'],
    ['old.DWG', 'image/vnd.dwg', 'dwg'],
    ['report.JSON', 'text/plain', 'json'],
    ['IMG_1.JPG', 'image/jpeg', 'image'],
    ['photo', 'image/webp', 'image'],
    ['notes.TXT', 'text/plain', 'unsupported'],
    ['README', '', 'unsupported'],
  ])('%s (%s) → %s', (name, type, route) => expect(intakeRoute(name, type)).toBe(route));

  it.each([
    ['notes.TXT', 'TXT'],
    ['README', 'README'],
    ['a.b.tar.GZ', 'GZ'],
  ])('extension of %s is %s', (name, ext) => expect(fileExtension(name)).toBe(ext));

  it.each([
    ['data:image/png;base64,AAAA', 'AAAA'],
    ['data:application/pdf;base64,JVBE,Rg==', 'JVBE,Rg=='],
    ['no comma', 'no comma'],
  ])('raw base64 of %s', (url, raw) => expect(rawBase64(url)).toBe(raw));

  it.each([
    [{ metadata: {}, objects: [] }, true],
    [{ metadata: { a: 1 }, objects: [{ element_type: 'panel' }] }, true],
    [{ metadata: 'x', objects: [] }, true],
    [{ metadata: {}, objects: {} }, false],
    [{ objects: [] }, false],
    [{ metadata: 0, objects: [] }, false],
    [{ metadata: '', objects: [] }, false],
    [{ metadata: false, objects: [] }, false],
    [[], false],
    [3, false],
    ['text', false],
  ])('reference model check %j → %s', (value, ok) => expect(isReferenceModel(value)).toBe(ok));
});

describe('brief', () => {
  it.each([
    [{ width_mm: 800, height_mm: null, depth_mm: 400 }, '800×?×400 мм'],
    [{ width_mm: 600.5, height_mm: 2400, depth_mm: 600 }, '600.5×2400×600 мм'],
    [{}, '?×?×? мм'],
  ])('dimensions %j', (d, text) => expect(formatBriefDimensions(d)).toBe(text));

  it.each([
    [0.8, 80, 'text-green-400'],
    [0.795, 80, 'text-yellow-400'],
    [0.5, 50, 'text-yellow-400'],
    [0.495, 50, 'text-red-400'],
    [0.125, 13, 'text-red-400'],
  ])('confidence %s shows %s in %s', (c, pct, cls) => {
    expect(confidencePercent(c)).toBe(pct);
    expect(confidenceClass(c)).toBe(cls);
  });

  it.each([
    ['bathroom_vanity', 'Тумба под мойку'],
    ['wall_panel', 'wall_panel'],
    [undefined, ''],
  ])('label of %s', (type, label) => expect(briefFurnitureLabel(type)).toBe(label));
});

describe('reference model', () => {
  const withBounds = (b: unknown): ReferenceModel => ({ metadata: { model_bounds: b as never }, objects: [] });
  it.each([
    [{ width: 800, height: 2400, depth: 600 }, 'Шкаф-купе', '800 × 2400 × 600 мм'],
    [{ width: 2400, height: 900, depth: 600 }, 'Кухонный модуль', '2400 × 900 × 600 мм'],
    [{ width: 2400, height: 900, depth: 700 }, 'Корпусная мебель', '2400 × 900 × 700 мм'],
    [{ width: 600, height: 800, depth: 450 }, 'Тумба для ванной', '600 × 800 × 450 мм'],
    [{ width: 1000, height: 1500, depth: 400 }, 'Корпусная мебель', '1000 × 1500 × 400 мм'],
    [{}, 'Корпусная мебель', '? × ? × ? мм'],
    [undefined, 'unknown', 'н/д'],
  ])('bounds %j → %s, %s', (b, kind, dims) => {
    const model = b === undefined ? { metadata: {}, objects: [] } : withBounds(b);
    expect(guessedKind(model)).toBe(kind);
    expect(referenceDimensions(model)).toBe(dims);
  });

  it('materials: distinct panel materials in order; a backslash-r cuts the chip', () => {
    const model: ReferenceModel = {
      metadata: {},
      objects: [
        { element_type: 'panel', material: 'A' },
        { element_type: 'panel', material: 'B' },
        { element_type: 'panel', material: 'A' },
        { element_type: 'Panel', material: 'X' },
        { element_type: 'panel ', material: 'Y' },
        { element_type: 'panel', material: '' },
        { element_type: 'panel', material: 'C' },
        { element_type: 'panel', material: 'D' },
        { element_type: 'fastener', material: 'E' },
      ],
    };
    expect(referenceMaterials(model)).toEqual(['A', 'B', 'C', 'D']);
    expect(materialChip('ЛДСП Белый\\r\\n16')).toBe('ЛДСП Белый');
    expect(materialChip('ЛДСП\r16')).toBe('ЛДСП\r16');
  });
});

describe('transfer', () => {
  it('the nearest user message before the result is the TZ text', () => {
    const a = { role: 'user' as const, text: 'первый' };
    const b = { role: 'ai' as const, text: 'r1' };
    const c = { role: 'user' as const, text: '(изображение)' };
    const d = { role: 'ai' as const, text: 'r2' };
    expect(tzTextFor([a, b, c, d], d)).toBe('(изображение)');
    expect(tzTextFor([a, b, c, d], b)).toBe('первый');
    expect(tzTextFor([b], b)).toBeNull();
  });
});

import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { read, utils } from 'xlsx';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../../src/testing/fakeBridge';
import type { BoqProjectDetails } from '../records';
import { fixed, plain, rubles, whole } from './common';
import { buildCsv } from './csv';
import { fitting, panel, project } from './fixture';
import {
  EXPORT_FORMATS,
  csvRow,
  exportCsv,
  exportEstimate,
  exportJson,
  exportTimestamp,
  sanitizeFileName,
  saveBytesAs,
} from './index';
import { buildXlsx } from './xlsx';

let savedTz: string | undefined;
beforeEach(() => {
  savedTz = process.env.TZ;
  process.env.TZ = 'Europe/Moscow';
});
afterEach(() => {
  removeFakeBridge();
  if (savedTz === undefined) delete process.env.TZ;
  else process.env.TZ = savedTz;
});

interface Written {
  path: string;
  bytes: Uint8Array;
}

/** A bridge whose save dialog answers `chosen` and whose write command records the file. */
function saveBridge(chosen: string | null): { fake: FakeBridge; written: Written[]; dialogs: unknown[] } {
  const fake = installFakeBridge();
  const written: Written[] = [];
  const dialogs: unknown[] = [];
  fake.invoke = async (cmd, args, options) => {
    fake.calls.push({ cmd, args });
    if (cmd === 'plugin:dialog|save') {
      dialogs.push((args as { options: unknown }).options);
      return chosen;
    }
    if (cmd === 'plugin:fs|write_file') {
      written.push({ path: decodeURIComponent(options!.headers!.path), bytes: args as Uint8Array });
      return null;
    }
    throw `Command ${cmd} not found`;
  };
  return { fake, written, dialogs };
}

const details = (over: Partial<BoqProjectDetails> = {}): BoqProjectDetails => ({
  project: project(),
  panels: [panel()],
  hardware: [fitting()],
  ...over,
});

describe('file names', () => {
  it.each<[string, string]>([
    ['Шкаф 2:1/А', 'Шкаф 2_1_А'],
    ['a<b>c"d\\e|f?g*h', 'a_b_c_d_e_f_g_h'],
    ['Кухня. Угол; 3 м', 'Кухня. Угол; 3 м'],
    ['я'.repeat(150), 'я'.repeat(100)],
    [`${'a'.repeat(99)}😀`, 'a'.repeat(99)],
    // Control characters make no path at all: dropped.
    ['Шкаф\u0000 2\u001f\u007f\u0085', 'Шкаф 2'],
    ['a\tb\r\nc', 'abc'],
  ])('sanitizeFileName(%s)', (name, safe) => {
    expect(sanitizeFileName(name)).toBe(safe);
  });

  it('exportTimestamp is the local YYYY-MM-DD_HH-mm', () => {
    expect(exportTimestamp(new Date(2026, 0, 5, 7, 3, 59))).toBe('2026-01-05_07-03');
    expect(exportTimestamp()).toMatch(/^\d{4}-\d{2}-\d{2}_\d{2}-\d{2}$/);
  });

  it('the menu lists four formats in order', () => {
    expect(EXPORT_FORMATS.map((f) => [f.value, f.label])).toEqual([
      ['pdf', 'PDF (для клиента)'],
      ['excel', 'Excel (.xlsx)'],
      ['csv', 'CSV'],
      ['json', 'JSON'],
    ]);
  });
});

describe('number forms', () => {
  it.each<[number, string]>([
    [600, '600'],
    [16.5, '16.5'],
    [-0, '0'],
  ])('plain(%s)', (n, text) => expect(plain(n)).toBe(text));

  it.each<[number, number, string]>([
    [0.18, 4, '0.1800'],
    [1234.5, 0, '1235'],
    [-2.5, 0, '-3'],
    [-0.00001, 4, '0.0000'],
    [2.675, 2, '2.67'],
  ])('fixed(%s, %s)', (n, d, text) => expect(fixed(n, d)).toBe(text));

  it('whole rounds halves upward; rubles group by no-break spaces', () => {
    expect([whole(2.5), whole(-2.5), whole(1850.5)]).toEqual([3, -2, 1851]);
    expect(rubles(1234567.5)).toBe('1\u00a0234\u00a0568');
    expect(rubles(999)).toBe('999');
    expect(rubles(-1234)).toBe('-1\u00a0234');
  });
});

describe('saving', () => {
  it('cancelling the dialog writes nothing and resolves to null', async () => {
    const { written, dialogs } = saveBridge(null);
    expect(await saveBytesAs(new Uint8Array([1]), 'a.pdf', [{ name: 'PDF', extensions: ['pdf'] }])).toBeNull();
    expect(dialogs).toEqual([{ defaultPath: 'a.pdf', filters: [{ name: 'PDF', extensions: ['pdf'] }] }]);
    expect(written).toEqual([]);
  });

  it('a refused write rejects with its text unchanged', async () => {
    const { fake } = saveBridge('/tmp/x.csv');
    const inner = fake.invoke;
    fake.invoke = async (cmd, args, options) => {
      if (cmd === 'plugin:fs|write_file') throw 'forbidden path: /tmp/x.csv';
      return inner(cmd, args, options);
    };
    await expect(exportCsv(details())).rejects.toBe('forbidden path: /tmp/x.csv');
  });

  it('a format that is not offered does nothing', async () => {
    const { fake } = saveBridge('/tmp/x');
    expect(await exportEstimate(details(), 'docx')).toBeUndefined();
    expect(await exportEstimate(details(), 'toString')).toBeUndefined();
    expect(fake.calls).toEqual([]);
  });

  it('each format suggests smeta_ + safe name + timestamp + extension with its one filter', async () => {
    const { dialogs } = saveBridge(null);
    const d = details({ project: project({ name: 'Шкаф 2:1/А' }) });
    for (const f of EXPORT_FORMATS) await exportEstimate(d, f.value);
    const opts = dialogs as { defaultPath: string; filters: unknown[] }[];
    expect(opts.map((o) => o.defaultPath.replace(/\d{4}-\d{2}-\d{2}_\d{2}-\d{2}/, 'T'))).toEqual([
      'smeta_Шкаф 2_1_А_T.pdf',
      'smeta_Шкаф 2_1_А_T.xlsx',
      'smeta_Шкаф 2_1_А_T.csv',
      'smeta_Шкаф 2_1_А_T.json',
    ]);
    expect(opts.map((o) => o.filters)).toEqual([
      [{ name: 'PDF', extensions: ['pdf'] }],
      [{ name: 'Excel', extensions: ['xlsx'] }],
      [{ name: 'CSV', extensions: ['csv'] }],
      [{ name: 'JSON', extensions: ['json'] }],
    ]);
  }, 30_000); // builds a PDF and a workbook
});

describe('JSON', () => {
  it('writes the record as received, two-space indented, UTF-8, no final line end, no BOM', async () => {
    const { written } = saveBridge('/home/u/смета.json');
    const d = details();
    expect(await exportJson(d)).toBe('/home/u/смета.json');
    const text = new TextDecoder().decode(written[0].bytes);
    expect(written[0].path).toBe('/home/u/смета.json');
    expect(written[0].bytes.slice(0, 1)[0]).toBe(0x7b);
    expect(text).toBe(JSON.stringify(d, null, 2));
    expect(text.startsWith('{\n  "project": {\n    "id": 7,\n    "user_id": "1",\n    "name": "Шкаф-купе 2400 мм",')).toBe(true);
    expect(text).toContain('"edge_material": null,');
    expect(text.endsWith('\n  ]\n}')).toBe(true);
  });
});

describe('CSV', () => {
  it('csvRow quotes on a double quote, comma, line feed or semicolon; guards formula starts', () => {
    expect(csvRow(['a;b', 'a,b', 'a\nb', 'say "x"', '\r', 'x\r=1+1', 'plain', 600, null, undefined])).toBe(
      '"a;b";"a,b";"a\nb";"say ""x""";"\'\r";"x\r=1+1";plain;600;;',
    );
    expect(csvRow(['=SUM(A1)', '+1', '-x', '@cmd', '\tx', '=a;b', -4, 1.5])).toBe(
      "'=SUM(A1);'+1;'-x;'@cmd;'\tx;\"'=a;b\";-4;1.5",
    );
  });

  it('the whole file: BOM, CR LF, every line in order', async () => {
    const { written } = saveBridge('/tmp/s.csv');
    const d = details({
      project: project({ status: 'approved', labor_percent: 12.5, retail_multiplier: 3.5, total_materials_cost: 10000.5, total_cost: 1234567.5 }),
      panels: [panel(), panel({ panel_type: 'plinth', area_m2: null, cost_per_m2: null, total_cost: null, quantity: 1, width: 16.5 })],
      hardware: [fitting(), fitting({ hardware_code: 'X', description: null, category: null, total_cost: null, cost_per_unit: 0.5 }), fitting({ hardware_code: 'Y', category: 'bolt', description: 'M6; 20 мм' })],
    });
    await exportCsv(d);
    const bytes = written[0].bytes;
    expect([...bytes.slice(0, 3)]).toEqual([0xef, 0xbb, 0xbf]);
    const text = new TextDecoder('utf-8', { ignoreBOM: true }).decode(bytes);
    expect(text.endsWith('\r\n')).toBe(false);
    expect(text.slice(1).split('\r\n')).toEqual([
      '# Смета: Шкаф-купе 2400 мм',
      '# Статус: Согласована',
      '# Дата: 06.01.2026',
      '',
      '# ПАНЕЛИ',
      'Тип;Материал;Ширина (мм);Глубина (мм);Толщина (мм);Кол-во;Площадь м² (за 1);Общая площадь м²;Кромка;Цена ₽/м²;Итого ₽',
      'Боковина;LDSP_16_white;600;2400;16;2;1.4400;2.8800;1111;1851;5449',
      'plinth;LDSP_16_white;16.5;2400;16;1;0.0000;0.0000;1111;0;0',
      'ИТОГО материалы;;;;;3;;2.8800;;;10001',
      '',
      '# ФУРНИТУРА',
      'Код;Описание;Категория;Кол-во;Цена ₽/шт;Итого ₽',
      'Blum_110;Петля Blum 110°;Петля;4;350;1400',
      'X;;;4;1;0',
      'Y;"M6; 20 мм";bolt;4;350;1400',
      'ИТОГО фурнитура;;;12;;3000',
      '',
      '# ИТОГОВАЯ СВОДКА',
      'Материалы;10001;₽',
      'Фурнитура;3000;₽',
      'Работа 12.5%;1250;₽',
      'Себестоимость;14251;₽',
      'Розничный коэффициент x3.5;;',
      'ИТОГО (розница);1234568;₽',
    ]);
  });

  it('an empty estimate still has every header, zero totals and the summary', () => {
    const text = buildCsv({ project: project({ status: 'sent', created_at: null }), panels: [], hardware: [] }, new Date(2026, 11, 14, 20, 19));
    const lines = text.slice(1).split('\r\n');
    expect(lines[1]).toBe('# Статус: sent');
    expect(lines[2]).toBe('# Дата: 14.12.2026');
    expect(lines[6]).toBe('ИТОГО материалы;;;;;0;;0.0000;;;12000');
    expect(lines[10]).toBe('ИТОГО фурнитура;;;0;;3000');
    expect(lines).toHaveLength(19);
    expect(lines.at(-1)).toBe('ИТОГО (розница);63001;₽');
  });

  it('the name line is guarded like any cell: quoted when it holds a separator, on one line', () => {
    const first = (name: string, status = 'draft') =>
      buildCsv(details({ project: project({ name, status }) })).slice(1).split('\r\n').slice(0, 2);
    expect(first('Шкаф 1200×2400')).toEqual(['# Смета: Шкаф 1200×2400', '# Статус: Черновик']);
    expect(first('Шкаф "Лайт", 2 шт')[0]).toBe('"# Смета: Шкаф ""Лайт"", 2 шт"');
    expect(first('A;=HYPERLINK("x");ok\n=1+1')[0]).toBe('"# Смета: A;=HYPERLINK(""x"");ok =1+1"');
    expect(first('x', '=1+1;2')[1]).toBe('"# Статус: =1+1;2"');

    // Read as a spreadsheet reads it, split on commas or on semicolons: no cell is a formula.
    const hostile = "=cmd|' /C calc'!A0,=HYPERLINK(\"http://x\",\"y\");=1+1";
    const text = buildCsv(details({ project: project({ name: hostile }) }));
    for (const FS of [',', ';']) {
      const sheet = read(text.slice(1), { type: 'string', FS }).Sheets.Sheet1;
      const cells = Object.keys(sheet).filter((k) => !k.startsWith('!'));
      expect(cells.filter((k) => sheet[k].f !== undefined || String(sheet[k].v).startsWith('='))).toEqual([]);
      expect(sheet.A1.v).toBe(`# Смета: ${hostile}`);
    }
  });

  it('areas are rounded on their decimal value, halves away from zero; amounts as before', () => {
    // 750 × 291 mm is 0.21825 m², which the double holds as 0.218249999…
    const d = details({
      panels: [panel({ width: 750, depth: 291, area_m2: (750 * 291) / 1e6, quantity: 3, cost_per_m2: 1850.5, total_cost: 1211.6 })],
    });
    const lines = buildCsv(d).slice(1).split('\r\n');
    expect(lines[6]).toBe('Боковина;LDSP_16_white;750;291;16;3;0.2183;0.6548;1111;1851;1212');
    expect(lines[7]).toBe('ИТОГО материалы;;;;;3;;0.6548;;;12000');
    const sheet = utils.sheet_to_json<unknown[]>(read(buildXlsx(d), { type: 'array' }).Sheets['Панели'], { header: 1 });
    expect(sheet[5].slice(6, 8)).toEqual([0.2183, 0.6548]);
    expect(sheet[7][7]).toBe(0.6548);
  });
});

describe('Excel', () => {
  function workbook(d: BoqProjectDetails) {
    return read(buildXlsx(d, new Date(2026, 11, 14)), { type: 'array', cellStyles: true });
  }

  it('three sheets in order with their rows, cell kinds and widths', () => {
    const d = details({
      project: project({ labor_percent: 12.5, status: 'modeled' }),
      panels: [panel(), panel({ area_m2: null, panel_type: 'plinth', cost_per_m2: 1850.49 })],
      hardware: [fitting({ description: null, category: '' })],
    });
    const wb = workbook(d);
    expect(wb.SheetNames).toEqual(['Панели', 'Фурнитура', 'Сводка']);
    const rows = (name: string) => utils.sheet_to_json<unknown[]>(wb.Sheets[name], { header: 1, blankrows: true });

    expect(rows('Панели')).toEqual([
      ['Смета:', 'Шкаф-купе 2400 мм'],
      ['Статус:', 'Смоделирована'],
      ['Дата:', '06.01.2026'],
      [],
      ['Тип', 'Материал', 'Ш (мм)', 'Г (мм)', 'Т (мм)', 'Кол-во', 'м² (за 1)', 'Общая м²', 'Кромка', '₽/м²', 'Итого ₽'],
      ['Боковина', 'LDSP_16_white', 600, 2400, 16, 2, 1.44, 2.88, '1111', 1851, 5449],
      ['plinth', 'LDSP_16_white', 600, 2400, 16, 2, 0, 0, '1111', 1850, 5449],
      [],
      ['ИТОГО', '', '', '', '', 4, '', 2.88, '', '', 12000],
    ]);
    const panels = wb.Sheets['Панели'];
    expect(panels.A3.t).toBe('s');
    expect(panels.B3.t).toBe('s');
    expect(panels.B9.t).toBe('s');
    expect(panels.F9.t).toBe('n');
    expect(panels['!cols']!.map((c) => c.wch)).toEqual([14, 20, 8, 8, 6, 8, 10, 12, 10, 10, 12]);

    expect(rows('Фурнитура')).toEqual([
      ['Смета:', 'Шкаф-купе 2400 мм'],
      [],
      ['Код', 'Описание', 'Категория', 'Кол-во', '₽/шт', 'Итого ₽'],
      ['Blum_110', '', '', 4, 350, 1400],
      [],
      ['ИТОГО', '', '', 4, '', 3000],
    ]);
    expect(wb.Sheets['Фурнитура']['!cols']!.map((c) => c.wch)).toEqual([18, 32, 14, 8, 10, 12]);

    expect(rows('Сводка')).toEqual([
      ['ИТОГОВАЯ СВОДКА'],
      [],
      ['Проект:', 'Шкаф-купе 2400 мм'],
      ['Статус:', 'Смоделирована'],
      [],
      ['Материалы', 12000, '₽'],
      ['Фурнитура', 3000, '₽'],
      ['Работа 12.5%', 1500, '₽'],
      ['Себестоимость', 16500, '₽'],
      ['Розничный коэффициент', 3.5, '×'],
      [],
      ['ИТОГО (розница)', 63001, '₽'],
    ]);
    expect(wb.Sheets['Сводка']['!cols']!.map((c) => c.wch)).toEqual([30, 16, 6]);
  });

  it('an empty estimate keeps headers and zero totals; no formulas anywhere', () => {
    const wb = workbook({ project: project({ name: '=1+1' }), panels: [], hardware: [] });
    const sheet = wb.Sheets['Панели'];
    expect(sheet.B1).toMatchObject({ t: 's', v: '=1+1' });
    expect(sheet.B1.f).toBeUndefined();
    expect(utils.sheet_to_json<unknown[]>(sheet, { header: 1, blankrows: true }).at(-1)).toEqual(['ИТОГО', '', '', '', '', 0, '', 0, '', '', 12000]);
  });
});

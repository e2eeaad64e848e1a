// The CSV form: ";"-separated fields, CR LF line ends, a byte-order mark for spreadsheets.
import { areaFixed, dateText, estimateFigures, fixed, hardwareCells, panelCells, plain, statusText, type FigureForms } from './common';
import type { BoqProjectDetails } from '../records';

/** A number already written in its fixed form: never guarded like text. */
export class CsvNumber {
  constructor(readonly text: string) {}
}

export type CsvValue = string | number | CsvNumber | null | undefined;

const num = (n: number, digits: number) => new CsvNumber(fixed(n, digits));
const area = (n: number) => new CsvNumber(areaFixed(n, 4));
const forms: FigureForms<CsvNumber> = { area, amount: (n) => num(n, 0) };

// A spreadsheet runs a cell that starts with one of these as a formula.
const FORMULA_START = /^[=+\-@\t\r]/;

function guardText(text: string): string {
  return FORMULA_START.test(text) ? `'${text}` : text;
}

export function csvField(value: CsvValue): string {
  if (value === null || value === undefined) return '';
  if (typeof value === 'number') return plain(value);
  if (value instanceof CsvNumber) return value.text;
  const text = guardText(value);
  // A bare carriage return ends a row in spreadsheets too, so it is quoted like a line feed.
  return /[";,\n\r]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

/** One CSV line without its line end. */
export function csvRow(values: CsvValue[]): string {
  return values.map(csvField).join(';');
}

/**
 * A "# " line with a text of the estimate after its label, as one cell: line breaks become
 * blanks, and the cell is quoted like any other that holds a separator, so no part of the
 * text becomes a cell of its own that a spreadsheet could run as a formula.
 */
function noteLine(label: string, text: string): string {
  return csvField(label + text.replace(/\r\n|\r|\n/g, ' '));
}

export function buildCsv(details: BoqProjectDetails, now: Date = new Date()): string {
  const { project, panels, hardware } = details;
  const f = estimateFigures(details);
  const lines: string[] = [
    noteLine('# Смета: ', project.name),
    noteLine('# Статус: ', statusText(project)),
    noteLine('# Дата: ', dateText(project, now)),
    '',
    '# ПАНЕЛИ',
    csvRow([
      'Тип',
      'Материал',
      'Ширина (мм)',
      'Глубина (мм)',
      'Толщина (мм)',
      'Кол-во',
      'Площадь м² (за 1)',
      'Общая площадь м²',
      'Кромка',
      'Цена ₽/м²',
      'Итого ₽',
    ]),
    ...panels.map((p) => csvRow(panelCells(p, forms))),
    csvRow(['ИТОГО материалы', '', '', '', '', f.panelQuantity, '', area(f.panelArea), '', '', num(project.total_materials_cost, 0)]),
    '',
    '# ФУРНИТУРА',
    csvRow(['Код', 'Описание', 'Категория', 'Кол-во', 'Цена ₽/шт', 'Итого ₽']),
    ...hardware.map((h) => csvRow(hardwareCells(h, forms))),
    csvRow(['ИТОГО фурнитура', '', '', f.hardwareQuantity, '', num(project.total_hardware_cost, 0)]),
    '',
    '# ИТОГОВАЯ СВОДКА',
    csvRow(['Материалы', num(project.total_materials_cost, 0), '₽']),
    csvRow(['Фурнитура', num(project.total_hardware_cost, 0), '₽']),
    csvRow([`Работа ${plain(project.labor_percent)}%`, num(f.labour, 0), '₽']),
    csvRow(['Себестоимость', num(f.costPrice, 0), '₽']),
    csvRow([`Розничный коэффициент x${plain(project.retail_multiplier)}`, '', '']),
    csvRow(['ИТОГО (розница)', num(project.total_cost, 0), '₽']),
  ];
  return '\ufeff' + lines.join('\r\n');
}

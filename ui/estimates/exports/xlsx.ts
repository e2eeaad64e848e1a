// The Excel form. Loaded only when an Excel export starts: SheetJS is large.
import { utils, write } from 'xlsx';
import { dateText, estimateFigures, hardwareCells, panelCells, plain, roundArea, statusText, whole, type FigureForms } from './common';
import type { BoqProjectDetails } from '../records';

type Cell = string | number;

// Cells hold numbers: amounts whole (halves upward), areas rounded but still numbers.
const forms: FigureForms<number> = { area: (n) => roundArea(n, 4), amount: whole };

function sheet(rows: Cell[][], widths: number[]) {
  const ws = utils.aoa_to_sheet(rows);
  ws['!cols'] = widths.map((wch) => ({ wch }));
  return ws;
}

export function buildXlsx(details: BoqProjectDetails, now: Date = new Date()): Uint8Array {
  const { project, panels, hardware } = details;
  const f = estimateFigures(details);
  const status = statusText(project);

  const panelRows: Cell[][] = [
    ['Смета:', project.name],
    ['Статус:', status],
    ['Дата:', dateText(project, now)],
    [],
    ['Тип', 'Материал', 'Ш (мм)', 'Г (мм)', 'Т (мм)', 'Кол-во', 'м² (за 1)', 'Общая м²', 'Кромка', '₽/м²', 'Итого ₽'],
    ...panels.map((p) => panelCells(p, forms)),
    [],
    ['ИТОГО', '', '', '', '', f.panelQuantity, '', roundArea(f.panelArea, 4), '', '', whole(project.total_materials_cost)],
  ];

  const hardwareRows: Cell[][] = [
    ['Смета:', project.name],
    [],
    ['Код', 'Описание', 'Категория', 'Кол-во', '₽/шт', 'Итого ₽'],
    ...hardware.map((h) => hardwareCells(h, forms)),
    [],
    ['ИТОГО', '', '', f.hardwareQuantity, '', whole(project.total_hardware_cost)],
  ];

  const summaryRows: Cell[][] = [
    ['ИТОГОВАЯ СВОДКА'],
    [],
    ['Проект:', project.name],
    ['Статус:', status],
    [],
    ['Материалы', whole(project.total_materials_cost), '₽'],
    ['Фурнитура', whole(project.total_hardware_cost), '₽'],
    [`Работа ${plain(project.labor_percent)}%`, whole(f.labour), '₽'],
    ['Себестоимость', whole(f.costPrice), '₽'],
    ['Розничный коэффициент', project.retail_multiplier, '×'],
    [],
    ['ИТОГО (розница)', whole(project.total_cost), '₽'],
  ];

  const book = utils.book_new();
  utils.book_append_sheet(book, sheet(panelRows, [14, 20, 8, 8, 6, 8, 10, 12, 10, 10, 12]), 'Панели');
  utils.book_append_sheet(book, sheet(hardwareRows, [18, 32, 14, 8, 10, 12]), 'Фурнитура');
  utils.book_append_sheet(book, sheet(summaryRows, [30, 16, 6]), 'Сводка');
  // Compressed entries, as spreadsheet programs write them: a fifth of the size to hand over and save.
  const out = write(book, { bookType: 'xlsx', type: 'array', compression: true }) as ArrayBuffer;
  return new Uint8Array(out);
}

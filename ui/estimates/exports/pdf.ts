// The PDF form for the client: A4 portrait, positions in millimetres. Loaded only when a PDF
// export starts, together with jsPDF and the embedded Cyrillic faces.
import { jsPDF } from 'jspdf';
import { autoTable } from 'jspdf-autotable';
import { formatRuDateTime } from '../dates';
import type { BoqProjectDetails } from '../records';
import { drawLineTable } from './lineTable';
import {
  areaFixed,
  categoryText,
  dateText,
  estimateFigures,
  panelArea,
  panelTypeText,
  plain,
  rubles,
  statusText,
  whole,
} from './common';

export interface PdfFonts {
  /** The TrueType files, base64-encoded. */
  regular: string;
  bold: string;
}

const FONT = 'LiberationSans';
const PAGE_WIDTH = 210;
const CENTRE = PAGE_WIDTH / 2;
const MARGIN = 14.11; // 40 pt
const ACCENT: [number, number, number] = [59, 130, 246];

let fontsLoaded: Promise<PdfFonts> | undefined;

function base64Of(dataUrl: string): string {
  return dataUrl.slice(dataUrl.indexOf(',') + 1);
}

/** The bundled faces, loaded once on the first PDF export. */
export function loadPdfFonts(): Promise<PdfFonts> {
  fontsLoaded ??= Promise.all([
    import('./fonts/LiberationSans-Regular.ttf?inline'),
    import('./fonts/LiberationSans-Bold.ttf?inline'),
  ]).then(([regular, bold]) => ({ regular: base64Of(regular.default), bold: base64Of(bold.default) }));
  // A failed load is not kept, so the next export tries again.
  fontsLoaded.catch(() => {
    fontsLoaded = undefined;
  });
  return fontsLoaded;
}

type Doc = jsPDF & { processArabic?: unknown };

type Handlers = Record<string, Record<string, [(...args: unknown[]) => unknown, boolean]>>;

// Text that right-to-left shaping and reordering would change.
const RIGHT_TO_LEFT = /[\u0590-\u08ff\ufb1d-\ufdff\ufe70-\ufeff]/;

/**
 * Work jsPDF would repeat for each of the tens of thousands of cells of a large estimate, left
 * out: measuring and splitting the same few texts over and over; and, when no text of the
 * estimate is written right to left, passing every text through the Arabic shaper and the
 * bidirectional reordering.
 */
function lighten(doc: Doc, texts: string): void {
  const measure = doc.getStringUnitWidth.bind(doc);
  const widths = new Map<string, number>();
  doc.getStringUnitWidth = (text: string, options?: unknown) => {
    if (options !== undefined) return measure(text, options as never);
    const key = `${doc.getFont().id}\u0000${doc.getFontSize()}\u0000${doc.getCharSpace()}\u0000${text}`;
    let width = widths.get(key);
    if (width === undefined) {
      width = measure(text);
      widths.set(key, width);
    }
    return width;
  };

  const split = doc.splitTextToSize.bind(doc);
  const lines = new Map<string, string[]>();
  doc.splitTextToSize = (text: string, size: number, options?: unknown) => {
    if (typeof text !== 'string') return split(text, size, options as never);
    const key = `${doc.getFont().id}\u0000${(options as { fontSize?: number } | undefined)?.fontSize ?? doc.getFontSize()}\u0000${size}\u0000${text}`;
    const found: string[] = lines.get(key) ?? split(text, size, options as never);
    lines.set(key, found);
    return [...found];
  };

  if (RIGHT_TO_LEFT.test(texts)) return;
  const topics = doc.internal.events.getTopics() as Handlers;
  const drop = (topic: string, test: (fn: (...args: unknown[]) => unknown) => boolean) => {
    const handlers = topics[topic] ?? {};
    for (const token of Object.keys(handlers)) if (test(handlers[token][0])) delete handlers[token];
  };
  drop('preProcessText', (fn) => fn === doc.processArabic);
  drop('postProcessText', (fn) => String(fn).includes('doBidiReorder'));
}

/** Every text of the estimate that the document prints. */
function printedTexts({ project, panels, hardware }: BoqProjectDetails): string {
  const parts: unknown[] = [project.name, statusText(project)];
  for (const p of panels) parts.push(panelTypeText(p), p.material_code);
  for (const h of hardware) parts.push(h.hardware_code, h.description, categoryText(h));
  return parts.join('\n');
}

function sectionHeading(doc: Doc, text: string, y: number): void {
  doc.setFont(FONT, 'bold');
  doc.setFontSize(12);
  doc.setTextColor(0);
  doc.text(text, 14, y);
}

function lineTable(doc: Doc, startY: number, head: string[], body: string[][], foot: string[], rightFrom: number): number {
  return drawLineTable(doc, { font: FONT, startY, margin: MARGIN, head, body, foot, rightFrom, headFill: ACCENT });
}

export function buildPdf(details: BoqProjectDetails, fonts: PdfFonts, now: Date = new Date()): Uint8Array {
  const { project, panels, hardware } = details;
  const f = estimateFigures(details);
  // Compressed streams: the file is a tenth of the size, and no slower to build.
  const doc: Doc = new jsPDF({ orientation: 'portrait', unit: 'mm', format: 'a4', compress: true });
  doc.addFileToVFS(`${FONT}-Regular.ttf`, fonts.regular);
  doc.addFont(`${FONT}-Regular.ttf`, FONT, 'normal');
  doc.addFileToVFS(`${FONT}-Bold.ttf`, fonts.bold);
  doc.addFont(`${FONT}-Bold.ttf`, FONT, 'bold');
  lighten(doc, printedTexts(details));
  const pageHeight = doc.internal.pageSize.getHeight();

  doc.setTextColor(0);
  doc.setFont(FONT, 'bold');
  doc.setFontSize(16);
  doc.text(project.name, CENTRE, 15, { align: 'center' });

  doc.setFont(FONT, 'normal');
  doc.setFontSize(10);
  doc.text(`Status: ${statusText(project)}   Date: ${dateText(project, now)}`, CENTRE, 23, { align: 'center' });

  sectionHeading(doc, 'Panels (Панели)', 31);
  let y = lineTable(
    doc,
    34,
    ['Type', 'Material', 'WxDxT mm', 'Qty', 'm²', 'RUB/m²', 'Total RUB'],
    panels.map((p) => [
      panelTypeText(p),
      p.material_code,
      `${plain(p.width)}x${plain(p.depth)}x${plain(p.thickness)}`,
      plain(p.quantity),
      areaFixed(panelArea(p), 3),
      String(whole(p.cost_per_m2 ?? 0)),
      rubles(p.total_cost ?? 0),
    ]),
    ['TOTAL', '', '', plain(f.panelQuantity), areaFixed(f.panelArea, 3), '', rubles(project.total_materials_cost)],
    3,
  );

  y += 8;
  if (y > 240) {
    doc.addPage();
    y = 15;
  }
  sectionHeading(doc, 'Hardware (Фурнитура)', y);
  y = lineTable(
    doc,
    y + 3,
    ['Code', 'Description', 'Category', 'Qty', 'RUB/pc', 'Total RUB'],
    hardware.map((h) => [
      h.hardware_code,
      h.description ?? '',
      categoryText(h),
      plain(h.quantity),
      String(whole(h.cost_per_unit)),
      rubles(h.total_cost ?? 0),
    ]),
    ['TOTAL', '', '', plain(f.hardwareQuantity), '', rubles(project.total_hardware_cost)],
    3,
  );

  y += 10;
  if (y > 220) {
    doc.addPage();
    y = 15;
  }
  sectionHeading(doc, 'Summary (Сводка)', y);
  const rub = (n: number) => `${rubles(n)} RUB`;
  const totalStyles = { fillColor: ACCENT, textColor: 255, fontSize: 12 } as const;
  autoTable(doc, {
    startY: y + 3,
    theme: 'striped',
    body: [
      ['Materials (Материалы)', rub(project.total_materials_cost)],
      ['Hardware (Фурнитура)', rub(project.total_hardware_cost)],
      [`Labor / Работа ${plain(project.labor_percent)}%`, rub(f.labour)],
      ['Cost (Себестоимость)', rub(f.costPrice)],
      [`Retail x${plain(project.retail_multiplier)}`, ''],
      [
        { content: 'TOTAL / ИТОГО', styles: totalStyles },
        { content: rub(project.total_cost), styles: totalStyles },
      ],
    ],
    margin: { top: MARGIN, right: MARGIN, bottom: MARGIN, left: MARGIN },
    styles: { font: FONT, fontSize: 10, cellPadding: 2, valign: 'top', overflow: 'linebreak' },
    columnStyles: { 0: { cellWidth: 90, fontStyle: 'bold' }, 1: { halign: 'right' } },
  });

  const stamp = formatRuDateTime(now);
  const pages = doc.getNumberOfPages();
  for (let page = 1; page <= pages; page++) {
    doc.setPage(page);
    doc.setFont(FONT, 'bold');
    doc.setFontSize(8);
    doc.setTextColor(150);
    doc.text(`MORVEX — smeta ${stamp}   |   page ${page}/${pages}`, CENTRE, pageHeight - 8, { align: 'center' });
  }

  return new Uint8Array(doc.output('arraybuffer'));
}

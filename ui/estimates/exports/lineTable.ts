// The PDF's two line tables, drawn straight onto the page. They follow the table plugin's striped
// layout (column widths shared out by content, wrapping, row splitting, head and totals on every
// page) but without its per-cell bookkeeping, which for thousands of lines took most of the time.
import type { jsPDF } from 'jspdf';

export type Rgb = [number, number, number];

export interface LineTableSpec {
  font: string;
  startY: number;
  margin: number;
  head: string[];
  body: string[][];
  foot: string[];
  /** Body columns from this one on are right-aligned. */
  rightFrom: number;
  headFill: Rgb;
}

const FONT_SIZE = 8; // pt
const PADDING = 1.5; // mm, every side
const TEXT_GREY = 80;
const STRIPE = 245;
const FOOT_FILL = 230;

type Section = 'head' | 'body' | 'foot';

interface Row {
  section: Section;
  /** The lines of each cell. */
  cells: string[][];
  /** Position among the body rows: even ones are striped. */
  index: number;
}

const NEW_LINE = /\r\n|\r|\n/;

/** Draws the table from `startY`; returns where it ends, on the page where it ends. */
export function drawLineTable(doc: jsPDF, spec: LineTableSpec): number {
  const k = doc.internal.scaleFactor;
  const fontHeight = FONT_SIZE / k;
  const lineHeight = fontHeight * doc.getLineHeightFactor();
  const pageHeight = doc.internal.pageSize.getHeight();
  const pageWidth = doc.internal.pageSize.getWidth();
  const { margin } = spec;
  doc.setFontSize(FONT_SIZE);

  const styleOf = (section: Section) => (section === 'body' ? 'normal' : 'bold');
  let fontStyle = '';
  const fontFor = (section: Section) => {
    const style = styleOf(section);
    if (style !== fontStyle) {
      doc.setFont(spec.font, style);
      fontStyle = style;
    }
  };
  const width = (text: string) => doc.getTextWidth(text);

  const make = (section: Section, texts: string[], index: number): Row => ({
    section,
    cells: texts.map((t) => String(t).split(NEW_LINE)),
    index,
  });
  const head = make('head', spec.head, 0);
  const foot = make('foot', spec.foot, 0);
  const body = spec.body.map((r, i) => make('body', r, i));
  const columns = spec.head.length;

  // Column widths: as wide as the widest content, then grown or shrunk in proportion to fill the
  // width between the margins, not below the longest word while that is possible.
  const wrapped = new Array<number>(columns).fill(0);
  const readable = new Array<number>(columns).fill(0);
  const least = 10 / k;
  for (const row of [head, ...body, foot]) {
    fontFor(row.section);
    row.cells.forEach((lines, c) => {
      const content = Math.max(...lines.map(width)) + 2 * PADDING;
      const word = Math.max(0, ...lines.join(' ').split(/[^\S\u00a0]+/).map(width)) + 2 * PADDING;
      wrapped[c] = Math.max(wrapped[c], content, least);
      readable[c] = Math.max(readable[c], word);
    });
  }
  const widths = [...wrapped];
  let spare = pageWidth - 2 * margin - widths.reduce((a, b) => a + b, 0);
  const share = (floor: (c: number) => number, among: number[]) => {
    const total = among.reduce((acc, c) => acc + wrapped[c], 0);
    const start = spare;
    for (const c of among) {
      const next = Math.max(floor(c), widths[c] + (start * wrapped[c]) / total);
      spare -= next - widths[c];
      widths[c] = next;
    }
    spare = Math.round(spare * 1e10) / 1e10;
    if (!spare) return;
    const again = among.filter((c) => spare > 0 || widths[c] > floor(c));
    if (again.length) share(floor, again);
  };
  const all = [...Array(columns).keys()];
  if (spare) share((c) => Math.max(readable[c], least), all);
  if (spare) share(() => least, all);

  // Wrapping: a line too long for its cell is split at word boundaries.
  const heightOf = (row: Row) => Math.max(...row.cells.map((lines) => lines.length)) * lineHeight + 2 * PADDING;
  for (const row of [head, ...body, foot]) {
    fontFor(row.section);
    row.cells = row.cells.map((lines, c) => {
      const room = widths[c] - 2 * PADDING;
      if (lines.every((line) => width(line) <= room)) return lines;
      return lines.flatMap((line) => doc.splitTextToSize(line, room + 1 / k) as string[]);
    });
  }
  const headHeight = heightOf(head);
  const footHeight = heightOf(foot);

  let textColour = -1;
  const drawRow = (row: Row, y: number, height: number) => {
    const fill = row.section === 'head' ? spec.headFill : row.section === 'foot' ? FOOT_FILL : row.index % 2 === 0 ? STRIPE : null;
    if (fill !== null) {
      if (Array.isArray(fill)) doc.setFillColor(fill[0], fill[1], fill[2]);
      else doc.setFillColor(fill, fill, fill);
      doc.rect(margin, y, pageWidth - 2 * margin, height, 'F');
    }
    fontFor(row.section);
    const colour = row.section === 'head' ? 255 : TEXT_GREY;
    if (colour !== textColour) {
      doc.setTextColor(colour, colour, colour);
      textColour = colour;
    }
    const baseline = y + PADDING + fontHeight * (2 - 1.15);
    let x = margin;
    row.cells.forEach((lines, c) => {
      if (row.section === 'body' && c >= spec.rightFrom) {
        const right = x + widths[c] - PADDING;
        lines.forEach((line, i) => {
          if (line !== '') doc.text(line, right - doc.getStringUnitWidth(line) * fontHeight, baseline + i * lineHeight);
        });
      } else if (lines.length === 1) {
        if (lines[0] !== '') doc.text(lines[0], x + PADDING, baseline);
      } else {
        doc.text(lines, x + PADDING, baseline);
      }
      x += widths[c];
    });
  };

  let y = spec.startY;
  const newPage = () => {
    drawRow(foot, y, footHeight);
    doc.addPage();
    y = margin;
    drawRow(head, y, headHeight);
    y += headHeight;
  };

  if (spec.startY + margin + headHeight + footHeight > pageHeight) {
    doc.addPage();
    y = margin;
  }
  drawRow(head, y, headHeight);
  y += headHeight;
  const highest = pageHeight - 2 * margin - headHeight - footHeight;
  const queue = [...body];
  while (queue.length) {
    const row = queue.shift() as Row;
    const room = pageHeight - y - margin - footHeight;
    const height = heightOf(row);
    if (height <= room) {
      drawRow(row, y, height);
      y += height;
      continue;
    }
    // A row whose first line does not fit starts on the next page (unless not even a page could hold one line).
    if (lineHeight + 2 * PADDING >= room && lineHeight + 2 * PADDING <= highest) {
      newPage();
      queue.unshift(row);
      continue;
    }
    // The row is split: the lines that fit here, the rest at the top of the next page.
    const fit = Math.max(0, Math.floor((room - 2 * PADDING) / lineHeight));
    const here: Row = { ...row, cells: row.cells.map((lines) => lines.slice(0, fit)) };
    const rest: Row = { ...row, cells: row.cells.map((lines) => lines.slice(fit)) };
    const hereHeight = Math.min(heightOf(here), room);
    drawRow(here, y, hereHeight);
    y += hereHeight;
    newPage();
    queue.unshift(rest);
  }
  drawRow(foot, y, footHeight);
  return y + footHeight;
}

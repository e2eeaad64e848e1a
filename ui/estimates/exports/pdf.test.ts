// @vitest-environment node
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { BoqProjectDetails } from '../records';
import { fitting, largeEstimate, panel, project } from './fixture';
import { buildPdf, loadPdfFonts, type PdfFonts } from './pdf';

const ARTEFACTS = resolve(__dirname, '../../../build/e2e-artifacts');
// Stored dates are UTC: 23:30 on 5 January is already the 6th in Moscow.
process.env.TZ = 'Europe/Moscow';
const NOW = new Date(2026, 11, 14, 20, 19, 5);
let dir: string;
let fonts: PdfFonts;

beforeAll(async () => {
  dir = mkdtempSync(join(tmpdir(), 'morvex-pdf-'));
  fonts = await loadPdfFonts();
});
afterAll(() => rmSync(dir, { recursive: true, force: true }));

function writePdf(name: string, details: BoqProjectDetails): string {
  const path = join(dir, name);
  writeFileSync(path, buildPdf(details, fonts, NOW));
  return path;
}

/** The text of each page, laid out; runs of blanks between words shown as one. */
function pages(path: string): string[] {
  const text = execFileSync('pdftotext', ['-layout', '-enc', 'UTF-8', path, '-'], { encoding: 'utf8' });
  return text
    .split('\f')
    .slice(0, -1)
    .map((page) => page.replace(/ {2,}/g, ' '));
}

interface Word {
  text: string;
  page: number;
  /** Top and bottom of the word's box, millimetres from the page's top. */
  top: number;
  bottom: number;
}

function words(path: string): Word[] {
  const html = execFileSync('pdftotext', ['-bbox', '-enc', 'UTF-8', path, '-'], { encoding: 'utf8' });
  const out: Word[] = [];
  let page = 0;
  for (const line of html.split('\n')) {
    if (line.includes('<page ')) page++;
    const m = /<word xMin="[\d.]+" yMin="([\d.]+)" xMax="[\d.]+" yMax="([\d.]+)">([^<]*)<\/word>/.exec(line);
    if (m) out.push({ page, top: (+m[1] * 25.4) / 72, bottom: (+m[2] * 25.4) / 72, text: m[3] });
  }
  return out;
}

describe('PDF export', () => {
  it('an estimate of 120 lines: Cyrillic title, English headings, every page numbered of N', () => {
    const details = largeEstimate(120, 'Шкаф-купе 2400 мм');
    details.project.total_cost = 1234567.5;
    details.panels[0].cost_per_m2 = 1850.5;
    const path = writePdf('long.pdf', details);
    const text = pages(path);
    const n = text.length;
    expect(n).toBeGreaterThanOrEqual(3);

    expect(text[0]).toContain('Шкаф-купе 2400 мм');
    expect(text[0]).toContain('Status: Черновик Date: 06.01.2026');
    expect(text[0]).toContain('Panels (Панели)');
    expect(text[0]).toMatch(/Type\s+Material\s+WxDxT mm\s+Qty\s+m²\s+RUB\/m²\s+Total RUB/);
    expect(text[0]).toMatch(/Боковина\s+LDSP_16_white\s+300x400x16\s+1\s+0\.120\s+1851\s+1[ \u00a0]000/);
    const all = text.join('\n');
    expect(all).toContain('Hardware (Фурнитура)');
    expect(all).toMatch(/Code\s+Description\s+Category\s+Qty\s+RUB\/pc\s+Total RUB/);
    expect(all).toContain('Summary (Сводка)');
    expect(all).toMatch(/Materials \(Материалы\)\s+12[ \u00a0]000 RUB/);
    expect(all).toMatch(/Labor \/ Работа 25%\s+3[ \u00a0]000 RUB/);
    expect(all).toMatch(/Cost \(Себестоимость\)\s+18[ \u00a0]000 RUB/);
    expect(all).toContain('Retail x3.5');
    expect(all).toMatch(/TOTAL \/ ИТОГО\s+1[ \u00a0]234[ \u00a0]568 RUB/);

    text.forEach((page, i) => {
      expect(page).toContain(`MORVEX — smeta 14.12.2026, 20:19:05 | page ${i + 1}/${n}`);
    });
    // The panels table continues under a repeated head row, with its totals row on each page.
    expect(text[1]).toMatch(/Type\s+Material/);
    expect(text[0]).toMatch(/TOTAL\s+\d+\s+[\d.]+\s+12[ \u00a0]000/);

    mkdirSync(ARTEFACTS, { recursive: true });
    writeFileSync(join(ARTEFACTS, 'estimate-120-lines.pdf'), buildPdf(details, fonts, NOW));
    execFileSync('pdftoppm', ['-png', '-r', '60', '-f', '1', '-l', '1', path, join(ARTEFACTS, 'estimate-pdf-page')]);
  });

  it('an empty estimate shows both tables as head and totals rows', () => {
    const path = writePdf('empty.pdf', { project: project({ name: '', status: 'sent', created_at: null }), panels: [], hardware: [] });
    const [page, ...rest] = pages(path);
    expect(rest).toEqual([]);
    expect(page).toContain('Status: sent Date: 14.12.2026');
    expect(page).toMatch(/Type\s+Material[^\n]*\n\s*TOTAL\s+0\s+0\.000\s+12[ \u00a0]000/);
    expect(page).toMatch(/Code\s+Description[^\n]*\n\s*TOTAL\s+0\s+3[ \u00a0]000/);
    expect(page).toContain('page 1/1');
  });

  it('areas are rounded on their decimal value, halves away from zero', () => {
    // 1.0005 is held as 1.000499999…; its three decimals are 1.001.
    const path = writePdf('areas.pdf', { project: project(), panels: [panel({ area_m2: 1.0005, quantity: 1 })], hardware: [] });
    const [page] = pages(path);
    expect(page).toMatch(/Боковина\s+LDSP_16_white\s+600x2400x16\s+1\s+1\.001\s/);
    expect(page).toMatch(/TOTAL\s+1\s+1\.001\s/);
  });

  it('a heading that would stand too low starts a new page at 15 mm: hardware past 240 mm, summary past 220 mm', () => {
    // A 12 pt heading's box ends about 1 mm below its baseline.
    const baseline = (w: Word) => w.bottom - 0.9;
    const moved = { Hardware: 0, Summary: 0 };
    // Panel rows are about 6 mm high: step the count so each table ends ever lower on its page.
    for (let count = 28; count <= 44; count++) {
      const details: BoqProjectDetails = {
        project: project(),
        panels: Array.from({ length: count }, (_, i) => panel({ id: i })),
        hardware: [fitting()],
      };
      const found = words(writePdf(`h${count}.pdf`, details));
      for (const [name, limit] of [['Hardware', 240], ['Summary', 220]] as const) {
        const heading = found.find((w) => w.text === name)!;
        const y = baseline(heading);
        if (Math.abs(y - 15) < 0.6) moved[name]++;
        else expect(y, `${name} heading with ${count} panels`).toBeLessThanOrEqual(limit + 0.6);
      }
    }
    expect(moved.Hardware).toBeGreaterThan(0);
    expect(moved.Summary).toBeGreaterThan(0);
  }, 60_000); // seventeen documents
});

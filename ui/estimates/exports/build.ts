// The bytes of an export file. The PDF's and the workbook's builders and libraries load with the
// first such export.
import type { BoqProjectDetails } from '../records';
import type { ExportFormat } from './common';
import { buildCsv } from './csv';
import { buildJson } from './json';

export async function buildBytes(format: ExportFormat, details: BoqProjectDetails, now: Date): Promise<Uint8Array> {
  switch (format) {
    case 'pdf': {
      const { buildPdf, loadPdfFonts } = await import('./pdf');
      return buildPdf(details, await loadPdfFonts(), now);
    }
    case 'excel': {
      const { buildXlsx } = await import('./xlsx');
      return buildXlsx(details, now);
    }
    case 'csv':
      return new TextEncoder().encode(buildCsv(details, now));
    case 'json':
      return new TextEncoder().encode(buildJson(details));
  }
}

// The estimate exports. The Excel and PDF builders, their libraries and the PDF's fonts are
// separate chunks, loaded in a worker when such an export starts.
import type { BoqProjectDetails } from '../records';
import { FILTERS, saveBytesAs, saveTextAs, suggestedFileName, type ExportFormat } from './common';
import { buildCsv } from './csv';
import { buildJson } from './json';
import { buildFile } from './offThread';

export {
  EXPORT_FORMATS,
  exportTimestamp,
  sanitizeFileName,
  saveBytesAs,
  saveTextAs,
  type ExportFormat,
} from './common';
export { csvRow } from './csv';

export function exportJson(details: BoqProjectDetails): Promise<string | null> {
  return saveTextAs(buildJson(details), suggestedFileName(details.project, 'json'), [FILTERS.json]);
}

export function exportCsv(details: BoqProjectDetails): Promise<string | null> {
  return saveTextAs(buildCsv(details), suggestedFileName(details.project, 'csv'), [FILTERS.csv]);
}

export async function exportXlsx(details: BoqProjectDetails): Promise<string | null> {
  const bytes = await buildFile('excel', details);
  return saveBytesAs(bytes, suggestedFileName(details.project, 'excel'), [FILTERS.excel]);
}

export async function exportPdf(details: BoqProjectDetails): Promise<string | null> {
  const bytes = await buildFile('pdf', details);
  return saveBytesAs(bytes, suggestedFileName(details.project, 'pdf'), [FILTERS.pdf]);
}

const EXPORTS: Readonly<Record<ExportFormat, (details: BoqProjectDetails) => Promise<string | null>>> = {
  pdf: exportPdf,
  excel: exportXlsx,
  csv: exportCsv,
  json: exportJson,
};

/**
 * The export menu's entry: builds the file in the chosen format, asks where to save it and
 * writes it. Resolves to the written path, null when the dialog was cancelled, undefined for
 * a format that is not offered; rejects with the failing step's error unchanged.
 */
export async function exportEstimate(
  details: BoqProjectDetails,
  format: ExportFormat | string,
): Promise<string | null | undefined> {
  if (!Object.prototype.hasOwnProperty.call(EXPORTS, format)) return undefined;
  return EXPORTS[format as ExportFormat](details);
}

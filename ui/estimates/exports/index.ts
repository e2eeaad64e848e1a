// The estimate exports. Each file is built in a worker (the Excel and PDF builders, their
// libraries and the PDF's fonts load there when such an export starts), then saved.
import type { BoqProjectDetails } from '../records';
import { FILTERS, saveBytesAs, suggestedFileName, type ExportFormat } from './common';
import { buildFile } from './offThread';

export { holdExportWorker } from './offThread';

export {
  EXPORT_FORMATS,
  exportTimestamp,
  sanitizeFileName,
  saveBytesAs,
  saveTextAs,
  type ExportFormat,
} from './common';
export { csvRow } from './csv';

/** Builds the file, then asks where to save it and writes it there. */
async function exportAs(format: ExportFormat, details: BoqProjectDetails): Promise<string | null> {
  const bytes = await buildFile(format, details);
  return saveBytesAs(bytes, suggestedFileName(details.project, format), [FILTERS[format]]);
}

export const exportJson = (details: BoqProjectDetails) => exportAs('json', details);
export const exportCsv = (details: BoqProjectDetails) => exportAs('csv', details);
export const exportXlsx = (details: BoqProjectDetails) => exportAs('excel', details);
export const exportPdf = (details: BoqProjectDetails) => exportAs('pdf', details);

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

// The PDF's and the workbook's bytes; their builders and libraries load with the first export.
import type { BoqProjectDetails } from '../records';

export type BuiltFormat = 'pdf' | 'excel';

export async function buildBytes(format: BuiltFormat, details: BoqProjectDetails, now: Date): Promise<Uint8Array> {
  if (format === 'pdf') {
    const { buildPdf, loadPdfFonts } = await import('./pdf');
    return buildPdf(details, await loadPdfFonts(), now);
  }
  const { buildXlsx } = await import('./xlsx');
  return buildXlsx(details, now);
}

export type DrawingStatus = 'approved' | 'draft' | 'error' | string;

export interface SampleDrawing {
  id: number;
  modelName: string;
  status: DrawingStatus;
  lastModified: Date;
  hasDxf: boolean;
  hasFasteners: boolean;
}

const HOUR_MS = 3_600_000;

// The screen loads on demand, so "when the page loaded" is the page's own start, not this module's.
const PAGE_LOADED_AT = Math.round(performance.timeOrigin);

export const SAMPLE_DRAWINGS: readonly SampleDrawing[] = [
  {
    id: 1,
    modelName: 'Шкаф-купе 2000x600x2400',
    status: 'approved',
    lastModified: new Date(PAGE_LOADED_AT - HOUR_MS),
    hasDxf: true,
    hasFasteners: true,
  },
  {
    id: 2,
    modelName: 'Кухня Г-образная',
    status: 'draft',
    lastModified: new Date(PAGE_LOADED_AT - 2 * HOUR_MS),
    hasDxf: true,
    hasFasteners: false,
  },
  {
    id: 3,
    modelName: 'Тумба ТВ 1600x400x500',
    status: 'draft',
    lastModified: new Date(PAGE_LOADED_AT - 24 * HOUR_MS),
    hasDxf: false,
    hasFasteners: false,
  },
];

/** Rows whose name contains the search as a plain substring, case aside; the search is not trimmed. */
export function searchDrawings(drawings: readonly SampleDrawing[], search: string): SampleDrawing[] {
  const needle = search.toLowerCase();
  return drawings.filter((d) => d.modelName.toLowerCase().includes(needle));
}

/** The footer's counts, always over the whole list. */
export function drawingCounts(drawings: readonly SampleDrawing[]) {
  return { total: drawings.length, approved: drawings.filter((d) => d.status === 'approved').length };
}

export const formatDrawingDate = (date: Date) =>
  date.toLocaleString('ru-RU', { day: 'numeric', month: 'short', hour: '2-digit', minute: '2-digit', hourCycle: 'h23' });

export const formatMessageTime = (date: Date) =>
  date.toLocaleTimeString('ru-RU', { hour: '2-digit', minute: '2-digit', hourCycle: 'h23' });

/** Enter alone sends; a request of blanks only, or one while an answer is pending, is not sent. */
export const canSend = (input: string, pending: boolean) => !pending && input.trim() !== '';

/** The text area grows with its content between these heights. */
export const clampInputHeight = (scrollHeight: number) => Math.min(200, Math.max(42, scrollHeight));

// Renders only the table rows in and near the view of the scrolling editor; the rows above and
// below are stood in for by two spacers of their height, so the page scrolls as if all were there.
import { useCallback, useLayoutEffect, useMemo, useRef, useState, type RefObject } from 'react';
import { flushSync } from 'react-dom';

/** Until a row has been seen its height is taken to be that of the rows seen so far. */
const FIRST_GUESS = 33;
/** Rendered beyond the view on either side, so a quick scroll does not show the spacers. */
const OVERSCAN = 800;
/** Without layout (no view height yet) the window is taken to be this tall. */
const NO_LAYOUT_VIEW = 1000;

export interface RowRange {
  start: number;
  end: number;
}

/** Top of each row and, last, the bottom of all: `offsets[i]` to `offsets[i + 1]` is row i. */
export function rowOffsets(count: number, heightOf: (index: number) => number): Float64Array {
  const offsets = new Float64Array(count + 1);
  for (let i = 0; i < count; i++) offsets[i + 1] = offsets[i] + heightOf(i);
  return offsets;
}

/** The rows that reach into [top, bottom) of the body. */
export function rowsBetween(offsets: Float64Array, top: number, bottom: number): RowRange {
  const count = offsets.length - 1;
  // First row whose bottom is below `top`.
  let lo = 0;
  let hi = count;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (offsets[mid + 1] > top) hi = mid;
    else lo = mid + 1;
  }
  const start = lo;
  // First row that starts at or below `bottom`.
  hi = count;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (offsets[mid] >= bottom) hi = mid;
    else lo = mid + 1;
  }
  return { start, end: Math.max(start, lo) };
}

export interface WindowedRows extends RowRange {
  /** Height of the spacers above and below the rendered rows. */
  before: number;
  after: number;
}

/**
 * The window of `keys` (one per row, in order) to render in `body`, a table body inside the
 * scrolling element `scroller`. Heights are measured as rows render and kept by key.
 */
export function useWindowedRows<K>(
  keys: readonly K[],
  scroller: HTMLElement | null,
  body: RefObject<HTMLTableSectionElement | null>,
): WindowedRows {
  const heights = useRef(new Map<K, number>());
  const [typical, setTypical] = useState(FIRST_GUESS);
  const [measured, setMeasured] = useState(0);
  const [range, setRange] = useState<RowRange>({ start: 0, end: 0 });

  const offsets = useMemo(
    () => rowOffsets(keys.length, (i) => heights.current.get(keys[i]) ?? typical),
    // `measured` counts changes of the kept heights.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [keys, typical, measured],
  );
  const latest = useRef({ offsets, range });
  latest.current = { offsets, range };
  const start = Math.min(range.start, keys.length);
  const end = Math.min(range.end, keys.length);

  /** The range to render now, or null when the rendered one still covers the view. */
  const wanted = useCallback((): RowRange | null => {
    const sc = scroller;
    const tb = body.current;
    if (!sc || !tb) return null;
    const view = sc.clientHeight || NO_LAYOUT_VIEW;
    const top = sc.getBoundingClientRect().top - tb.getBoundingClientRect().top;
    const { offsets: o, range: r } = latest.current;
    const visible = rowsBetween(o, top, top + view);
    const count = o.length - 1;
    const covered =
      r.start <= visible.start &&
      r.end >= visible.end &&
      (r.start === 0 || o[visible.start] - o[r.start] >= OVERSCAN / 4) &&
      (r.end === count || o[r.end] - o[visible.end] >= OVERSCAN / 4) &&
      r.end - r.start <= visible.end - visible.start + (2 * OVERSCAN) / Math.max(1, typical) + 8;
    if (covered) return null;
    return rowsBetween(o, top - OVERSCAN, top + view + OVERSCAN);
  }, [scroller, body, typical]);

  // After the rows or the window changed: take the heights of the rows shown, then check the window still fits.
  useLayoutEffect(() => {
    const tb = body.current;
    if (tb) {
      let changed = false;
      let seen = 0;
      let first = 0;
      const rows = tb.rows;
      for (let i = 0, k = start; i < rows.length && k < end; i++) {
        const row = rows[i];
        if (row.dataset.spacer !== undefined || row.dataset.empty !== undefined) continue;
        const h = row.getBoundingClientRect().height;
        const key = keys[k++];
        if (h > 0 && Math.abs((heights.current.get(key) ?? -1) - h) > 0.5) {
          heights.current.set(key, h);
          changed = true;
        }
        if (h > 0 && seen++ === 0) first = h;
      }
      if (seen > 0 && typical === FIRST_GUESS && first !== FIRST_GUESS) setTypical(first);
      if (changed) setMeasured((n) => n + 1);
    }
    const next = wanted();
    if (next && (next.start !== start || next.end !== end)) setRange(next);
  }, [body, keys, start, end, typical, measured, wanted]);

  // Scrolling and resizing move the window; its rows are rendered before the frame is painted.
  useLayoutEffect(() => {
    const sc = scroller;
    if (!sc) return;
    const move = () => {
      const next = wanted();
      if (next) flushSync(() => setRange(next));
    };
    sc.addEventListener('scroll', move, { passive: true });
    const resize = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(move);
    resize?.observe(sc);
    return () => {
      sc.removeEventListener('scroll', move);
      resize?.disconnect();
    };
  }, [scroller, wanted]);

  return { start, end, before: offsets[start], after: offsets[keys.length] - offsets[end] };
}

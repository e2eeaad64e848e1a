import { describe, expect, it } from 'vitest';
import { rowOffsets, rowsBetween } from './useWindowedRows';

describe('the rows in a window', () => {
  // Ten rows of 30 px, the fourth a 60 px form.
  const offsets = rowOffsets(10, (i) => (i === 3 ? 60 : 30));

  it.each<[number, number, number, number]>([
    [0, 100, 0, 4],
    [0, 90, 0, 3],
    [89, 91, 2, 4],
    [95, 150, 3, 4],
    [150, 151, 4, 5],
    [-500, -10, 0, 0],
    [-10, 1, 0, 1],
    [300, 400, 9, 10],
    [330, 400, 10, 10],
    [0, 1e9, 0, 10],
  ])('from %d to %d px: rows %d to %d', (top, bottom, start, end) => {
    expect(rowsBetween(offsets, top, bottom)).toEqual({ start, end });
  });

  it('no rows, no window', () => {
    expect(rowsBetween(rowOffsets(0, () => 30), 0, 100)).toEqual({ start: 0, end: 0 });
    expect(offsets[10]).toBe(330);
  });
});

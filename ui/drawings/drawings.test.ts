import { describe, expect, it } from 'vitest';
import { canSend, clampInputHeight, drawingCounts, formatDrawingDate, SAMPLE_DRAWINGS, searchDrawings } from './drawings';

describe('drawing search', () => {
  it.each([
    ['', [1, 2, 3]],
    ['купе', [1]],
    ['КУХНЯ', [2]],
    ['тв', [3]],
    ['x600', [1]],
    ['шкаф кухня', []],
    [' ', [1, 2, 3]],
    ['  ', []],
    ['Х600', []], // Cyrillic Ха is not the Latin x of the sizes
  ])('%j shows %j', (search, ids) => {
    expect(searchDrawings(SAMPLE_DRAWINGS, search).map((d) => d.id)).toEqual(ids);
  });

  it('counts the whole list whatever the search', () => {
    expect(drawingCounts(SAMPLE_DRAWINGS)).toEqual({ total: 3, approved: 1 });
  });

  it('dates the samples from the page\'s start, one hour, two hours and a day back', () => {
    const start = Math.round(performance.timeOrigin);
    expect(SAMPLE_DRAWINGS.map((d) => start - d.lastModified.getTime())).toEqual([3_600_000, 7_200_000, 86_400_000]);
    expect(formatDrawingDate(new Date(2026, 0, 5, 9, 7))).toBe('5 янв., 09:07');
  });
});

describe('drawing chat input', () => {
  it.each([
    ['', false, false],
    ['   ', false, false],
    ['\n', false, false],
    ['петли', false, true],
    ['петли', true, false],
  ])('%j pending=%s may send: %s', (input, pending, ok) => {
    expect(canSend(input, pending)).toBe(ok);
  });

  it.each([
    [10, 42],
    [42, 42],
    [120, 120],
    [500, 200],
  ])('height for %d is %d', (scroll, height) => {
    expect(clampInputHeight(scroll)).toBe(height);
  });
});

import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { formatRuDateTime, formatStoreDate, parseStoreDate } from './dates';

let savedTz: string | undefined;
beforeAll(() => {
  savedTz = process.env.TZ;
});
afterAll(() => {
  if (savedTz === undefined) delete process.env.TZ;
  else process.env.TZ = savedTz;
});

describe('formatStoreDate reads the stored UTC text and shows the local date', () => {
  it.each<[string, string, string]>([
    ['UTC', '2026-01-05 23:30:00', '05.01.2026'],
    ['Europe/Moscow', '2026-01-05 23:30:00', '06.01.2026'],
    ['America/New_York', '2026-01-05 03:30:00', '04.01.2026'],
    ['Europe/Moscow', '2026-12-31 20:59:59', '31.12.2026'],
    ['Europe/Moscow', '2026-12-31 21:00:00', '01.01.2027'],
    ['Asia/Tokyo', '2026-03-01', '01.03.2026'],
    ['Europe/Moscow', '2026-01-05T23:30:00Z', '06.01.2026'],
  ])('%s: %s → %s', (tz, stored, shown) => {
    process.env.TZ = tz;
    expect(formatStoreDate(stored)).toBe(shown);
  });

  it('an absent or empty date is the export moment; an unknown form is kept as written', () => {
    process.env.TZ = 'UTC';
    const now = new Date(Date.UTC(2026, 11, 14, 20, 19, 5));
    expect(formatStoreDate(null, now)).toBe('14.12.2026');
    expect(formatStoreDate('', now)).toBe('14.12.2026');
    expect(formatStoreDate('вчера', now)).toBe('вчера');
    expect(parseStoreDate('2026-02-31 10:00:00')).toBeNull();
    expect(formatRuDateTime(now)).toBe('14.12.2026, 20:19:05');
  });
});

import { describe, expect, it } from 'vitest';
import { areaText, cellAmount, moneyAmount, shortNumber } from './screenFormat';

describe('screen number forms', () => {
  it.each([
    [850.5, '851'],
    [-850.5, '-851'],
    [0.4, '0'],
    [-0.4, '0'],
    [1234567.5, '1234568'],
    [null, '—'],
  ])('cell amount of %s is %s', (n, text) => expect(cellAmount(n)).toBe(text));

  it.each([
    [1234567.5, '1\u00a0234\u00a0568 ₽'],
    [999.5, '1\u00a0000 ₽'],
    [0, '0 ₽'],
    [-1500, '-1\u00a0500 ₽'],
    [125, '125 ₽'],
  ])('money amount of %s is %s', (n, text) => expect(moneyAmount(n)).toBe(text));

  it('areas keep three decimals, numbers their shortest form', () => {
    expect(areaText(0.5)).toBe('0.500');
    expect(areaText(0)).toBe('0.000');
    expect([600, 300.5, 16, 12.5].map(shortNumber)).toEqual(['600', '300.5', '16', '12.5']);
  });
});

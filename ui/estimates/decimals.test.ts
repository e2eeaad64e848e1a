import { describe, expect, it } from 'vitest';
import { decimalFixed, readDecimal } from './decimals';

describe('decimal rounding', () => {
  it.each<[number, number, string]>([
    // Halves of the decimal value go away from zero, though the double lies just below them.
    [0.21825, 4, '0.2183'],
    [(750 * 291) / 1e6, 4, '0.2183'],
    [0.21825 * 3, 4, '0.6548'],
    [1.0005, 3, '1.001'],
    [0.3335, 3, '0.334'],
    [-0.21825, 4, '-0.2183'],
    [2.675, 2, '2.68'],
    [0.0625, 3, '0.063'],
    [0.5, 0, '1'],
    [-2.5, 0, '-3'],
    // Sums carry binary noise below the 15th digit; it does not count.
    [0.1 + 0.2, 3, '0.300'],
    [0.21824999999999997, 4, '0.2183'],
    [0.218249, 4, '0.2182'],
    [0.18, 4, '0.1800'],
    [0, 3, '0.000'],
    [-0.00001, 4, '0.0000'],
    [1e-7, 3, '0.000'],
    [0.0005, 3, '0.001'],
    [9.9995, 3, '10.000'],
    [123456.78, 0, '123457'],
    [1.5e21, 2, '1500000000000000000000.00'],
    [NaN, 3, '0.000'],
  ])('decimalFixed(%s, %s) = %s', (n, digits, text) => {
    expect(decimalFixed(n, digits)).toBe(text);
  });
});

describe('reading a typed number', () => {
  it.each<[string, number | 'empty' | 'wrong']>([
    ['12,5', 12.5],
    ['12.5', 12.5],
    [' 2,8 ', 2.8],
    [',5', 0.5],
    ['-3', -3],
    ['1e3', 1000],
    ['600', 600],
    ['', 'empty'],
    ['   ', 'empty'],
    ['abc', 'wrong'],
    ['12,5,1', 'wrong'],
    ['1.000,5', 'wrong'],
    ['0x10', 'wrong'],
    ['Infinity', 'wrong'],
    ['-', 'wrong'],
    ['1e999', 'wrong'],
  ])('%j reads as %s', (text, value) => {
    expect(readDecimal(text)).toBe(value);
  });
});

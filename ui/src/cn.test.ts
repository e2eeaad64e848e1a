import { describe, expect, it } from 'vitest';
import { cn } from './cn';

describe('cn', () => {
  it.each<[string, Parameters<typeof cn>, string]>([
    ['keeps text parts and drops empty ones', ['a', '', false, null, undefined, 'b'], 'a b'],
    ['flattens lists and takes true object keys', [['a', ['b']], { c: true, d: false }], 'a b c'],
    ['the later conflicting utility wins', ['px-3 text-fg/80', 'text-accent px-4'], 'text-accent px-4'],
    ['a text size and a token colour do not conflict', ['text-xs', 'text-muted'], 'text-xs text-muted'],
    ['component classes are left alone', ['btn btn-primary', 'w-full'], 'btn btn-primary w-full'],
  ])('%s', (_name, parts, expected) => {
    expect(cn(...parts)).toBe(expected);
  });
});

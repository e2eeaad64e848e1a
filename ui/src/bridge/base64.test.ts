import { describe, expect, it } from 'vitest';
import { toBase64 } from './base64';

describe('toBase64', () => {
  const every = Uint8Array.from({ length: 256 }, (_, i) => i);
  const large = Uint8Array.from({ length: 300_001 }, (_, i) => (i * 7919) % 251);
  it.each<[string, Uint8Array]>([
    ['nothing', new Uint8Array()],
    ['one byte (two pads)', new Uint8Array([0xff])],
    ['two bytes (one pad)', new Uint8Array([0xfb, 0xef])],
    ['three bytes', new Uint8Array([0, 0x10, 0x83])],
    ['four bytes', new Uint8Array([0xfc, 0, 0x3f, 0x80])],
    ['every byte value', every],
    ['a large file', large],
  ])('%s as the program reads it', (_name, bytes) => {
    expect(toBase64(bytes)).toBe(Buffer.from(bytes).toString('base64'));
  });

  it('reads a view into a larger buffer from its own start', () => {
    const view = every.subarray(5, 12);
    expect(toBase64(view)).toBe(Buffer.from(view).toString('base64'));
  });
});

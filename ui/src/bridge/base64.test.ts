import { describe, expect, it } from 'vitest';
import { fromBase64, toBase64Ascii } from './base64';

const toBase64 = (bytes: Uint8Array) => new TextDecoder().decode(toBase64Ascii(bytes));

const every = Uint8Array.from({ length: 256 }, (_, i) => i);
// Over a megabyte of text: decoded in several slices.
const large = Uint8Array.from({ length: 1_000_001 }, (_, i) => (i * 7919) % 251);
const cases: [string, Uint8Array][] = [
  ['nothing', new Uint8Array()],
  ['one byte (two pads)', new Uint8Array([0xff])],
  ['two bytes (one pad)', new Uint8Array([0xfb, 0xef])],
  ['three bytes', new Uint8Array([0, 0x10, 0x83])],
  ['four bytes', new Uint8Array([0xfc, 0, 0x3f, 0x80])],
  ['every byte value', every],
  ['a large file', large],
];

describe('toBase64Ascii', () => {
  it.each(cases)('%s as the program reads it', (_name, bytes) => {
    expect(toBase64(bytes)).toBe(Buffer.from(bytes).toString('base64'));
  });

  it('reads a view into a larger buffer from its own start', () => {
    const view = every.subarray(5, 12);
    expect(toBase64(view)).toBe(Buffer.from(view).toString('base64'));
  });
});

describe('fromBase64', () => {
  it.each(cases)('%s as the program writes it', async (_name, bytes) => {
    const got = await fromBase64(Buffer.from(bytes).toString('base64'));
    expect(Buffer.from(got).equals(Buffer.from(bytes))).toBe(true);
  });

  it.each(['QUJD\n', 'AB=C', 'QUJ', 'QU*D'])('refuses %j', async (text) => {
    await expect(fromBase64(text)).rejects.toThrow();
  });
});

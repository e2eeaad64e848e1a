// Standard base64 with padding, the form the program reads a request body in. Used by the workers
// that build large files, so the page's thread never encodes them.

const ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
const DIGITS = Uint8Array.from(ALPHABET, (c) => c.charCodeAt(0));
const PAD = '='.charCodeAt(0);
// The two digits of every 12-bit group, as one 16-bit unit each for a little-endian view.
let pairs: Uint16Array | undefined;

function digitPairs(): Uint16Array {
  if (!pairs) {
    pairs = new Uint16Array(4096);
    for (let i = 0; i < 4096; i++) pairs[i] = DIGITS[i >> 6] | (DIGITS[i & 63] << 8);
  }
  return pairs;
}

const littleEndian = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;

/** The bytes in standard base64 with padding, as the text's ASCII bytes. */
export function toBase64Ascii(bytes: Uint8Array): Uint8Array {
  const whole = bytes.length - (bytes.length % 3);
  const out = new Uint8Array(Math.ceil(bytes.length / 3) * 4);
  let o = 0;
  if (littleEndian) {
    const table = digitPairs();
    const units = new Uint16Array(out.buffer, 0, out.length >> 1);
    let u = 0;
    for (let i = 0; i < whole; i += 3) {
      const n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
      units[u++] = table[n >> 12];
      units[u++] = table[n & 4095];
    }
    o = u << 1;
  } else {
    for (let i = 0; i < whole; i += 3) {
      const n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
      out[o++] = DIGITS[n >> 18];
      out[o++] = DIGITS[(n >> 12) & 63];
      out[o++] = DIGITS[(n >> 6) & 63];
      out[o++] = DIGITS[n & 63];
    }
  }
  const rest = bytes.length - whole;
  if (rest > 0) {
    const n = (bytes[whole] << 16) | (rest === 2 ? bytes[whole + 1] << 8 : 0);
    out[o++] = DIGITS[n >> 18];
    out[o++] = DIGITS[(n >> 12) & 63];
    out[o] = rest === 2 ? DIGITS[(n >> 6) & 63] : PAD;
    out[o + 1] = PAD;
  }
  return out;
}

// Base64 characters decoded in one task: about 3 ms of the page's thread.
const SLICE = 1 << 20;

const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/**
 * The bytes of standard base64 text with padding, decoded a slice at a time with the page free
 * between slices, so a file of megabytes does not hold the window. Rejects text that is not base64.
 */
export async function fromBase64(text: string): Promise<Uint8Array> {
  if (text.length % 4 !== 0) throw new Error('not base64 text');
  const pad = text.endsWith('==') ? 2 : text.endsWith('=') ? 1 : 0;
  const out = new Uint8Array((text.length / 4) * 3 - pad);
  let o = 0;
  for (let at = 0; at < text.length; at += SLICE) {
    if (at > 0) await nextTask();
    const part = atob(text.slice(at, at + SLICE));
    for (let i = 0; i < part.length; i++) out[o++] = part.charCodeAt(i);
  }
  return out;
}

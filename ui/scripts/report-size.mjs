// Prints the plain and Brotli sizes of the main script that index.html loads; fails over budget.
import { readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync, constants } from 'node:zlib';

const BUDGET = 360 * 1024;
const dist = resolve(dirname(fileURLToPath(import.meta.url)), '../../dist');
const html = readFileSync(join(dist, 'index.html'), 'utf8');
const src = html.match(/<script[^>]*type="module"[^>]*src="([^"]+)"/)?.[1];
if (!src) {
  console.error('report-size: no module script in dist/index.html');
  process.exit(1);
}
const bytes = readFileSync(join(dist, src.replace(/^\//, '')));
const brotli = brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
console.log(`main script ${src}: ${bytes.length} bytes plain, ${brotli} bytes brotli`);
if (bytes.length >= BUDGET) {
  console.error(`report-size: main script is over the ${BUDGET}-byte budget`);
  process.exit(1);
}

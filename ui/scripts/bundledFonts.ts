// Copies the PDF export's font faces (Debian's fonts-liberation2) next to the code that
// embeds them, so both the build and the tests have them; the copies are not committed.
import { copyFileSync, existsSync, mkdirSync, statSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Plugin } from 'vite';

const SYSTEM_DIR = '/usr/share/fonts/truetype/liberation2';
const FACES = ['LiberationSans-Regular.ttf', 'LiberationSans-Bold.ttf'];
const TARGET = resolve(dirname(fileURLToPath(import.meta.url)), '../estimates/exports/fonts');

export function copyBundledFonts(): void {
  mkdirSync(TARGET, { recursive: true });
  for (const face of FACES) {
    const from = join(process.env.MORVEX_FONT_DIR || SYSTEM_DIR, face);
    const to = join(TARGET, face);
    if (!existsSync(from)) {
      if (existsSync(to)) continue;
      throw new Error(`${from} is missing: install fonts-liberation2 (scripts/setup)`);
    }
    if (!existsSync(to) || statSync(to).size !== statSync(from).size) copyFileSync(from, to);
  }
}

export function bundledFonts(): Plugin {
  return { name: 'morvex-bundled-fonts', configResolved: copyBundledFonts };
}

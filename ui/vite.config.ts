import { defineConfig } from 'vitest/config';
import { bundledFonts } from './scripts/bundledFonts';

export default defineConfig({
  // JSX through esbuild's automatic runtime; no React plugin is needed for a production build.
  esbuild: { jsx: 'automatic' },
  plugins: [bundledFonts()],
  // The export worker loads its builders and fonts as chunks of its own.
  worker: { format: 'es' },
  build: {
    outDir: '../dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    // The export libraries are large and loaded on demand; only the main script is budgeted.
    chunkSizeWarningLimit: 1024,
    rollupOptions: {
      onwarn(warning, warn) {
        // "use client" markers in React libraries mean nothing to a client-only bundle.
        if (warning.code === 'MODULE_LEVEL_DIRECTIVE') return;
        warn(warning);
      },
    },
  },
  test: {
    environment: 'jsdom',
    include: ['**/*.test.{ts,tsx}'],
    restoreMocks: true,
  },
});

// Times the PDF and Excel exports of an estimate of 1,000 lines with the pages' own export
// code, loaded through Vite as the pages are built:  node bench/export_bench.mjs [RUNS] [LINES]
// Prints the figures; budgets: PDF < 1.5 s, Excel < 0.5 s. It opens no dialog and writes no file.
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { performance } from 'node:perf_hooks';

const runs = Number(process.argv[2] ?? 7);
const lines = Number(process.argv[3] ?? 1000);
const ui = resolve(dirname(fileURLToPath(import.meta.url)), '../ui');
const { createServer } = await import(pathToFileURL(join(ui, 'node_modules/vite/dist/node/index.js')).href);

const server = await createServer({
  root: ui,
  configFile: join(ui, 'vite.config.ts'),
  logLevel: 'error',
  server: { middlewareMode: true, hmr: false, watch: null },
  appType: 'custom',
});

function summary(times) {
  const sorted = [...times].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  return `median ${median.toFixed(0)} ms, best ${sorted[0].toFixed(0)} ms, worst ${sorted.at(-1).toFixed(0)} ms`;
}

try {
  const { largeEstimate } = await server.ssrLoadModule('/estimates/exports/fixture.ts');
  const { buildPdf, loadPdfFonts } = await server.ssrLoadModule('/estimates/exports/pdf.ts');
  const { buildXlsx } = await server.ssrLoadModule('/estimates/exports/xlsx.ts');
  const details = largeEstimate(lines);

  let t = performance.now();
  const fonts = await loadPdfFonts();
  const fontLoad = performance.now() - t;

  const pdf = [];
  let pdfBytes = 0;
  for (let i = 0; i < runs; i++) {
    t = performance.now();
    pdfBytes = buildPdf(details, fonts).length;
    pdf.push(performance.now() - t);
  }
  const xlsx = [];
  let xlsxBytes = 0;
  for (let i = 0; i < runs; i++) {
    t = performance.now();
    xlsxBytes = buildXlsx(details).length;
    xlsx.push(performance.now() - t);
  }

  console.log(`estimate: ${details.panels.length} panel lines + ${details.hardware.length} hardware lines, ${runs} runs each`);
  console.log(`font faces loaded once: ${fontLoad.toFixed(0)} ms`);
  console.log(`PDF   ${summary(pdf)} (${(pdfBytes / 1024).toFixed(0)} KiB) — goal < 1500 ms`);
  console.log(`Excel ${summary(xlsx)} (${(xlsxBytes / 1024).toFixed(0)} KiB) — goal < 500 ms`);
} finally {
  await server.close();
}

// Answer-sheet PDF cost in the real web view, against the browser's own work for the same pages.
//
//   VORNIK_EXE=build/<dir>/vornik-demo node bench/answer_sheet.mjs [--rounds N]
//
// The sheet's modules (composer, layout, PDF assembly, the PDF writer) are bundled from
// frontend/ with the project's Vite and run inside the application's web view. For each sheet
// (an English one of one page, an English one of three pages, a Hindi one) it times
//   sheet:    waiting for the fonts, the layout, the PDF assembly and the document's bytes;
//   baseline: the layout alone plus the canvas's own PNG encoding of every page (toBlob),
// and reports the medians, bytes per page and the ratio sheet / baseline.
// Targets: at most 300 KB a page, and a ratio of at most 1.5.
// The executable must be built with -DVORNIK_AUTOMATION=ON.
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { launchApp, REPO_ROOT } from "../tests/e2e/lib/app.mjs";
import { stopDisplay } from "../tests/e2e/lib/display.mjs";
import { removeProfiles } from "../tests/e2e/lib/environment.mjs";
import { stopAll } from "../tests/e2e/lib/processes.mjs";

const option = (name, fallback) => {
  const index = process.argv.indexOf(name);
  return index >= 0 ? Number(process.argv[index + 1]) || fallback : fallback;
};
const rounds = option("--rounds", 5);
const frontend = join(REPO_ROOT, "frontend");

async function bundleSheet() {
  const { build } = await import(
    pathToFileURL(join(frontend, "node_modules/vite/dist/node/index.js"))
  );
  const folder = await mkdtemp(join(tmpdir(), "vornik-bench-"));
  const entry = join(folder, "entry.ts");
  await writeFile(
    entry,
    `import { buildAnswerSheet } from ${JSON.stringify(join(frontend, "sheet/layout"))};
     import * as pdf from ${JSON.stringify(join(frontend, "sheet/pdf"))};
     (window as any).__sheetBench = { buildAnswerSheet, ...pdf };`,
  );
  try {
    const [result] = [].concat(
      await build({
        configFile: false,
        root: frontend,
        // The front end's own "@/" alias (its vite.config.ts is not loaded here).
        resolve: { alias: [{ find: /^@\//, replacement: `${frontend}/` }] },
        logLevel: "silent",
        // Library builds leave this to the page; the web view has no `process`.
        define: { "process.env.NODE_ENV": JSON.stringify("production") },
        build: {
          write: false,
          minify: true,
          lib: { entry, formats: ["iife"], name: "sheetBench" },
        },
      }),
    );
    return result.output.find((chunk) => chunk.type === "chunk").code;
  } finally {
    await rm(folder, { recursive: true, force: true });
  }
}

const lines = (count) =>
  Array.from(
    { length: count },
    (_, k) => `Line ${k + 1}: the Constitution of India is the supreme law of the land, and`,
  ).join("\n");

const base = {
  organizationName: "Vornik Centre",
  testName: "Sample paper - Indian Constitution",
  testDate: "2026-01-05T03:35:07.000Z",
  completedOn: "2026-01-05T03:35:07.000Z",
  rollNumber: "001",
  candidateName: "Demo Candidate",
  candidateNameHindi: "डेमो अभ्यर्थी",
  batchName: "Demo Batch",
  language: "English",
};
const sheets = {
  "English, 1 page": { ...base, typedText: lines(20) },
  "English, 3 pages": { ...base, typedText: lines(100) },
  "Hindi, 1 page": {
    ...base,
    language: "Hindi",
    typedText: "Hkkjr dk lafo/kku ns'k dk loksZPp dkuwu gSA ".repeat(40),
  },
};

const measureScript = `
  const [kind, data, done] = arguments;
  const { buildAnswerSheet, assemblePdf, waitForSheetFonts } = window.__sheetBench;
  (async () => {
    const started = performance.now();
    if (kind === "sheet") {
      await waitForSheetFonts();
      const pages = buildAnswerSheet(data);
      const doc = await assemblePdf(pages);
      const bytes = doc.output("arraybuffer").byteLength;
      return { ms: performance.now() - started, bytes, pages: pages.length };
    }
    const pages = buildAnswerSheet(data);
    let bytes = 0;
    for (const page of pages) {
      const blob = await new Promise((resolve) => page.toBlob(resolve, "image/png"));
      bytes += blob.size;
    }
    return { ms: performance.now() - started, bytes, pages: pages.length };
  })().then(done, (failure) => done({ failure: String(failure) }));`;

// Where the time of a sheet goes, stage by stage (milliseconds, all pages).
const stagesScript = `
  const [data, done] = arguments;
  const { buildAnswerSheet, assemblePdf, encodePage, waitForSheetFonts } = window.__sheetBench;
  (async () => {
    const times = {};
    let last = performance.now();
    const lap = (name) => {
      const now = performance.now();
      times[name] = (times[name] ?? 0) + Math.round(now - last);
      last = now;
    };
    await waitForSheetFonts();
    lap("fonts");
    const pages = buildAnswerSheet(data);
    lap("layout");
    const pictures = [];
    for (const page of pages) pictures.push(await encodePage(page));
    lap("page pictures");
    await assemblePdf(pages, async (page) => pictures[pages.indexOf(page)]);
    lap("writer alone");
    const doc = await assemblePdf(pages);
    lap("assemblePdf (page pictures and the writer)");
    doc.output("arraybuffer");
    lap("output");
    for (const page of pages) await new Promise((resolve) => page.toBlob(resolve, "image/png"));
    lap("PNG encoding, for comparison");
    return times;
  })().then(done, (failure) => done({ failure: String(failure) }));`;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function main() {
  const code = await bundleSheet();
  const app = await launchApp();
  try {
    await app.execute(code);
    if (process.argv.includes("--stages")) {
      for (const [name, data] of Object.entries(sheets)) {
        for (let round = 0; round < 3; round += 1) {
          console.log(name, JSON.stringify(await app.executeAsync(stagesScript, data)));
        }
      }
      return;
    }
    console.log(`answer sheet in the web view, median of ${rounds} rounds (first round discarded)`);
    console.log("sheet              pages  sheet ms  baseline ms  ratio  KB/page  PNG KB/page");
    for (const [name, data] of Object.entries(sheets)) {
      const runs = { sheet: [], baseline: [] };
      for (let round = 0; round <= rounds; round += 1) {
        for (const kind of ["sheet", "baseline"]) {
          const result = await app.executeAsync(measureScript, kind, data);
          if (result.failure) throw new Error(result.failure);
          if (round > 0) runs[kind].push(result);
        }
      }
      const sheetMs = median(runs.sheet.map((r) => r.ms));
      const baselineMs = median(runs.baseline.map((r) => r.ms));
      const { pages, bytes } = runs.sheet[0];
      const pngBytes = runs.baseline[0].bytes;
      console.log(
        `${name.padEnd(18)} ${String(pages).padStart(5)} ${sheetMs.toFixed(0).padStart(9)} ${baselineMs
          .toFixed(0)
          .padStart(12)} ${(sheetMs / baselineMs).toFixed(2).padStart(6)} ${(bytes / pages / 1024)
          .toFixed(0)
          .padStart(8)} ${(pngBytes / pages / 1024).toFixed(0).padStart(12)}`,
      );
    }
  } finally {
    await app.close();
  }
}

try {
  await main();
} finally {
  await stopAll();
  await stopDisplay();
  await removeProfiles();
}

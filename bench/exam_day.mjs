// An exam centre's day in the real window: one candidate after another without a restart, each
// an exam with its answer sheet saved through the system's save dialog, and the memory of the
// application's processes after each, against the home screen at the start of the same run.
//
//   VORNIK_EXE=build/<dir>/vornik-demo node bench/exam_day.mjs
//       [--exams N] [--keys N] [--words N] [--settle-seconds N] [--full] [--env NAME=VALUE]...
//
// Each exam goes the candidate's way through the screens, by clicks: home, "Demo" (the first
// one loads a paper of `--words` words from a .txt file; without it the built-in paper is
// used), "Start test", `--keys` keystrokes of the passage as real key events at 150 words a
// minute, "Finish Exam", "OK", "Save Answer Sheet (PDF)" answered in the save dialog, "Back to
// Demo", "Home". `--full` lets the five minutes run out instead, typing the keys spread over
// them until 20 s before the end. After typing, after saving and after `--settle-seconds` back on the home screen it
// prints, per process (the UI process, its web and network processes), private memory (only
// this process holds it: heap, page canvases, caches) and shared memory (libraries and memory
// mapped with the others) from /proc/<pid>/smaps_rollup, with the change of the private total
// since the start, and the number of elements in the page. For each save it prints the time
// from the click to the save dialog's window. `--env` sets an environment variable of the
// application (a probe of the engine's or the allocator's switches). The executable must be
// built with -DVORNIK_AUTOMATION=ON.
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launchApp } from "../tests/e2e/lib/app.mjs";
import { stopDisplay } from "../tests/e2e/lib/display.mjs";
import { removeProfiles } from "../tests/e2e/lib/environment.mjs";
import { sleep, stopAll, waitUntil } from "../tests/e2e/lib/processes.mjs";
import { dialogWindow, typePath } from "../tests/e2e/lib/save_dialog.mjs";
import { typeKeys } from "./keys.mjs";
import { makePassage } from "./passage.mjs";
import { memoryKiB, networkProcessOf, webProcessOf } from "./proc.mjs";

const argument = (name) => {
  const index = process.argv.indexOf(name);
  return index >= 0 ? process.argv[index + 1] : undefined;
};
const option = (name, fallback) => Number(argument(name)) || fallback;
const exams = option("--exams", 6);
const keyCount = option("--keys", 300);
const passageWords = option("--words", 0);
const settleSeconds = option("--settle-seconds", 20);
const full = process.argv.includes("--full");
const examSeconds = 300;
const keyIntervalMs = full ? Math.floor((examSeconds * 1000 - 5000) / keyCount) : 80;
const extraEnvironment = Object.fromEntries(
  process.argv
    .flatMap((value, index) => (process.argv[index - 1] === "--env" ? [value] : []))
    .map((pair) => [pair.slice(0, pair.indexOf("=")), pair.slice(pair.indexOf("=") + 1)]),
);

async function clickText(app, selector, text, timeoutMs = 30000) {
  await (await app.waitForText(selector, text, timeoutMs)).click();
}

const clickHomeTile = (app) =>
  waitUntil(
    async () => {
      for (const tile of await app.findAll("main button")) {
        if ((await tile.text()).startsWith("Demo")) {
          await tile.click();
          return true;
        }
      }
      return false;
    },
    { what: "the Demo tile" },
  );

async function pathIs(app, path) {
  await waitUntil(async () => (await app.execute("return location.pathname")) === path, {
    timeoutMs: 60000,
    what: `the screen at ${path}`,
  });
}

const mib = (kib) => (kib / 1024).toFixed(1).padStart(7);
const signed = (kib) => `${kib >= 0 ? "+" : ""}${(kib / 1024).toFixed(1)}`.padStart(7);

async function main() {
  const folder = await mkdtemp(join(tmpdir(), "vornik-exam-day-"));
  const app = await launchApp({ env: extraEnvironment });
  try {
    await app.execute("return 1");
    const processes = {
      ui: app.pid,
      web: webProcessOf(app.pid),
      network: networkProcessOf(app.pid),
    };
    const names = Object.keys(processes);
    let start = null;
    const report = async (label) => {
      const memory = Object.fromEntries(names.map((name) => [name, memoryKiB(processes[name])]));
      const total = names.reduce((sum, name) => sum + memory[name].private, 0);
      start ??= total;
      const elements = await app.execute('return document.getElementsByTagName("*").length');
      console.log(
        `${label.padEnd(22)}${names.map((name) => `${mib(memory[name].private)}${mib(memory[name].shared)}`).join("  ")}` +
          `  ${mib(total)} ${signed(total - start)}  ${String(elements).padStart(8)}`,
      );
    };

    const passage = passageWords > 0 ? makePassage(passageWords) : null;
    const passageText = passage ?? "The Constitution of India is the supreme law of the land. ";
    const keys = [...passageText.replace(/\s+/g, " ").repeat(1 + keyCount / passageText.length)]
      .slice(0, keyCount)
      .map((key) => (key === " " ? "\uE00D" : key));
    console.log(
      `${exams} exam(s) ${full ? "of the full five minutes" : "finished early"}, ${keyCount} keys each, ` +
        `${keyIntervalMs} ms apart, ${passage ? `a paper of ${passageWords} words` : "the built-in paper"}; ` +
        `home figures ${settleSeconds} s after returning`,
    );
    console.log(
      `memory in MiB          ${names.map((name) => `${name} private  shared`.padStart(16)).join("  ")}` +
        `  private total  change  elements`,
    );
    await sleep(settleSeconds * 1000);
    await report("home, at the start");

    const dialogTimes = [];
    for (let exam = 1; exam <= exams; exam += 1) {
      await clickHomeTile(app);
      await pathIs(app, "/demo");
      if (passage && exam === 1) {
        const file = join(folder, "Benchmark paper.txt");
        await writeFile(file, Buffer.from(passage, "latin1"));
        await (await app.waitFor("input[type=file]")).type(file);
        await app.waitForText("[role=alert] span", "English demo paper loaded: Benchmark paper");
      }
      await clickText(app, "button", "Start test");
      await clickText(app, "[role=alertdialog] button", "Start test");
      await pathIs(app, "/exam");
      await app.waitFor("textarea");
      // WebDriver takes its own time per key on top of the pauses: in a full exam the typing
      // stops in time for its last batch to end before the exam does (a key falling into the
      // closing dialog would press its button).
      const startedAt = performance.now();
      const typed = await typeKeys(app, keys, {
        intervalMs: keyIntervalMs,
        batch: full ? 20 : 100,
        timeoutMs: 600000,
        goOn: () => !full || performance.now() - startedAt < (examSeconds - 20) * 1000,
      });
      await report(`exam ${exam}, typed ${typed}`);
      if (!full) {
        await clickText(app, "button", "Finish Exam");
        await clickText(app, "[role=alertdialog] button", "Yes, Finish Now");
      }
      await clickText(app, "[role=dialog] button", "OK", (examSeconds + 30) * 1000);
      await pathIs(app, "/completed");

      const saveButton = await app.waitForText("button", "Save Answer Sheet (PDF)");
      const clicked = performance.now();
      await saveButton.click();
      const dialog = await dialogWindow("Save File");
      dialogTimes.push(performance.now() - clicked);
      await typePath(dialog, join(folder, `sheet-${exam}.pdf`));
      await app.waitForText("[data-testid=save-success] span", "Answer sheet saved.", 60000);
      await report(`exam ${exam}, sheet saved`);

      await clickText(app, "button", "Back to Demo");
      await pathIs(app, "/demo");
      await clickText(app, "button", "Home");
      await pathIs(app, "/");
      await sleep(settleSeconds * 1000);
      await report(`exam ${exam}, home again`);
    }
    const later = dialogTimes.slice(1).sort((a, b) => a - b);
    const laterMedian = later[Math.floor(later.length / 2)];
    console.log(
      `click to save dialog: first ${dialogTimes[0].toFixed(0)} ms` +
        (later.length
          ? `, later ${later.map((ms) => ms.toFixed(0)).join(" ")} ms (median ${laterMedian.toFixed(0)}; ` +
            `first / median ${(dialogTimes[0] / laterMedian).toFixed(2)}x)`
          : ""),
    );
  } finally {
    await app.close().catch(() => {});
    await stopAll();
    await stopDisplay();
    await removeProfiles();
    await rm(folder, { recursive: true, force: true });
  }
}

await main();

// The answer sheet from "Finish Exam" to a PDF on disk in the real window: the save dialog is
// the system's own, answered with xdotool, and the saved file is checked with the PDF tools.
import assert from "node:assert/strict";
import { access, constants, mkdir, readFile, rm, stat, writeFile } from "node:fs/promises";
import { execFile } from "node:child_process";
import { join } from "node:path";
import { promisify } from "node:util";
import { before, test } from "node:test";
import {
  dialogWindow,
  finishTypedTest,
  keepNameIn,
  keys,
  launchApp,
  TIME_ZONE,
  typePath,
  waitForText,
  waitUntil,
} from "./lib/harness.mjs";

const run = promisify(execFile);
const typed = "The Constitution of India\nis the supreme law of the land.";
const proposedName = "001_Demo_Candidate.pdf";
// Composing a sheet takes a while on a busy machine.
const SAVE_TIMEOUT_MS = 90000;

// The harness closes the application when the file ends.
let app;
let folder;
before(async () => {
  app = await launchApp();
  folder = join(app.profile.root, "sheets");
  await mkdir(folder);
});

const path = () => app.execute("return location.pathname");
const saveButton = () => app.find("[data-slot=card-content] button[data-variant=default]");
const buttonLabel = async () => (await saveButton()).text();
const boxes = () =>
  app.execute(`return {
    saved: document.querySelector("[data-testid=save-success]")?.textContent ?? null,
    failed: document.querySelector("[data-testid=save-error]")?.textContent ?? null,
  }`);
// A script file of the front end as served: status, content type and text.
const served = (path) =>
  app.executeAsync(
    `const [path, done] = arguments;
     fetch(path).then(async (response) =>
       done({ status: response.status, type: response.headers.get("content-type"), text: await response.text() }));`,
    path,
  );

async function pressSave() {
  await (await saveButton()).click();
  return dialogWindow("Save File", SAVE_TIMEOUT_MS);
}

function waitForLabel(label) {
  return waitUntil(async () => (await buttonLabel()) === label, {
    timeoutMs: SAVE_TIMEOUT_MS,
    what: `the save button to read "${label}"`,
  });
}

async function checkPdf(file, pages) {
  await run("qpdf", ["--check", file]);
  const { stdout: info } = await run("pdfinfo", [file]);
  assert.match(info, new RegExp(`^Pages: +${pages}$`, "m"));
  assert.match(info, /^Page size: +595\.28 x 841\.89 pts \(A4\)$/m);
  const { stdout: text } = await run("pdftotext", ["-raw", file, "-"]);
  assert.ok(text.includes(`1 / ${pages}`), `page number in ${JSON.stringify(text)}`);
  // Every page is one lossless, Flate-compressed picture without a mask.
  const { stdout: images } = await run("pdfimages", ["-list", file]);
  const rows = images.trim().split("\n").slice(2);
  assert.equal(rows.length, pages);
  for (const row of rows) assert.match(row, /\s1588\s+2246\s+rgb\s+3\s+8\s+image\s+no\s/);
  // A page rendered small in grey: a blank page would be white throughout.
  const { stdout: pgm } = await run("pdftoppm", ["-gray", "-r", "24", "-f", "1", "-l", "1", file], {
    encoding: "buffer",
    maxBuffer: 1 << 24,
  });
  const pixels = pgm.subarray(pgm.length - 198 * 280);
  const dark = pixels.filter((value) => value < 128).length;
  assert.ok(dark > 200, `${dark} dark pixels on page 1`);
}

test('"/completed" opened directly lands on "/" in place of its entry', async () => {
  // A mark on the page shown before, so the wait below sees only the new document.
  await app.execute("window.__shownBefore = true");
  await app.navigate("/completed");
  await waitUntil(
    async () =>
      (await app.execute("return !window.__shownBefore && location.pathname")) === "/" &&
      (await app.execute("return history.state?.idx ?? null")) !== null,
    { what: "the home screen of the new document" },
  );
  assert.equal(await app.execute("return history.state.idx"), 0);
});

// The typed text as drawn (its line breaks kept) and the font that draws it.
const typedTextLook = () =>
  app.execute(`
    const box = document.querySelector("[data-testid=typed-text]");
    const { fontFamily, fontSize } = getComputedStyle(box);
    return { drawn: box.innerText, font: fontFamily.split(",")[0].replaceAll('"', ""), fontSize };`);

// From now on, the texts the page draws on canvases (the sheet is drawn before it is saved).
const recordDrawnTexts = () =>
  app.execute(`
    const fill = CanvasRenderingContext2D.prototype.fillText;
    window.__drawnTexts = [];
    CanvasRenderingContext2D.prototype.fillText = function (text, ...rest) {
      window.__drawnTexts.push(String(text).replace(/\\s/g, " "));
      return fill.call(this, text, ...rest);
    };`);

// A moment as the sheet prints it in the computer's zone: "5/1/2026" and "09:05 am".
function sheetMoment(moment) {
  const format = new Intl.DateTimeFormat("en-GB", {
    timeZone: TIME_ZONE,
    year: "numeric",
    month: "numeric",
    day: "numeric",
    hour: "numeric",
    minute: "2-digit",
    hourCycle: "h23",
  });
  const part = Object.fromEntries(format.formatToParts(moment).map((p) => [p.type, p.value]));
  const hour = Number(part.hour);
  return {
    date: `${Number(part.day)}/${Number(part.month)}/${part.year}`,
    time: `${String(hour % 12 || 12).padStart(2, "0")}:${part.minute} ${hour < 12 ? "am" : "pm"}`,
  };
}

test("a finished test saves its answer sheet as a PDF where the dialog points, dated in the computer's zone", async () => {
  await finishTypedTest(app, typed);
  await waitForText(app, "[data-testid=typed-text]", typed);
  assert.deepEqual(await typedTextLook(), {
    drawn: typed,
    font: "ui-monospace",
    fontSize: "14px",
  });
  assert.equal(await buttonLabel(), "Save Answer Sheet (PDF)");

  await recordDrawnTexts();
  const pressed = Date.now();
  const dialog = await pressSave();
  const drawn = await app.execute("return window.__drawnTexts");
  // The date and time cells, from the clock read when Save was pressed.
  const printed = {
    date: drawn.find((text) => /^\d{1,2}\/\d{1,2}\/\d{4}$/.test(text)),
    time: drawn.find((text) => /^\d{2}:\d{2} [ap]m$/i.test(text)),
  };
  const between = [sheetMoment(pressed), sheetMoment(Date.now())];
  assert.ok(
    between.some((moment) => moment.date === printed.date && moment.time === printed.time),
    `printed ${JSON.stringify(printed)}, expected one of ${JSON.stringify(between)}`,
  );
  await keepNameIn(dialog, folder);
  await waitForLabel("Save Again");
  const saved = join(folder, proposedName);
  assert.deepEqual(await boxes(), { saved: `Answer sheet saved.${saved}`, failed: null });
  await checkPdf(saved, 1);
});

test("the PDF writer is a chunk of its own, served as a script", async () => {
  const main = await app.execute(
    'return new URL(document.querySelector("script[type=module]").src).pathname',
  );
  const start = await served(main);
  // The writer's own code (its file header) is not in the start-up script, only its file name.
  assert.ok(!start.text.includes("%PDF-"), "the start-up script holds no PDF writer");
  const chunk = start.text.match(/jspdf[\w.-]*\.js/)?.[0];
  assert.ok(chunk, "the start-up script names the writer's chunk");
  const writer = await served(`/assets/${chunk}`);
  assert.equal(writer.status, 200);
  assert.match(writer.type, /^text\/javascript/);
  assert.ok(writer.text.includes("%PDF-"), "the chunk is the PDF writer");
});

test("a cancelled save writes nothing and clears the box", async () => {
  const saved = join(folder, proposedName);
  const before = await readFile(saved);
  await keys(await pressSave(), "Escape");
  await waitForLabel("Save Answer Sheet (PDF)");
  assert.deepEqual(await boxes(), { saved: null, failed: null });
  assert.deepEqual(await readFile(saved), before);
});

test("saving again over the same file leaves only the new PDF", async () => {
  const saved = join(folder, proposedName);
  // Far longer than any sheet: whatever of it remained would show.
  await writeFile(saved, Buffer.alloc(4 << 20, "x"));
  // Typed without its extension, which the dialog adds: the whole name would first be taken
  // by the name field's completion.
  await typePath(await pressSave(), saved.replace(/\.pdf$/, ""));
  await keys(await dialogWindow("Replace File"), "Return");
  await waitForLabel("Save Again");
  assert.deepEqual(await boxes(), { saved: `Answer sheet saved.${saved}`, failed: null });
  const { size } = await stat(saved);
  assert.ok(size < 1 << 20, `the file holds ${size} bytes`);
  await checkPdf(saved, 1);
});

// A folder that refuses new files: an ordinary read-only folder, or for a user whom such a
// folder does not stop (root), the kernel's own /sys.
async function refusingFolder() {
  const readOnly = join(app.profile.root, "read-only");
  await mkdir(readOnly, { mode: 0o555 });
  const probe = join(readOnly, "probe");
  try {
    await writeFile(probe, "");
    await rm(probe);
    return "/sys";
  } catch {
    return readOnly;
  }
}

test("a write the folder refuses shows the file service's text in the red box", async () => {
  const refusing = await refusingFolder();
  await access(refusing, constants.F_OK);
  const target = join(refusing, proposedName);
  await typePath(await pressSave(), target);
  await waitUntil(async () => (await boxes()).failed, {
    timeoutMs: SAVE_TIMEOUT_MS,
    what: "the red box",
  });
  const { saved, failed } = await boxes();
  assert.equal(saved, null);
  assert.ok(
    failed.startsWith(
      `Could not save the PDF: failed to open file at path: ${target} with error: `,
    ),
    failed,
  );
  assert.equal(await buttonLabel(), "Save Answer Sheet (PDF)");
});

test("a Hindi test's typed text shows in the DevLys fonts at 20 px, its line breaks kept", async () => {
  // The completion screen of a Hindi test, from its history entry's state across a reload.
  const hindiTyped = "Hkkjr dk\n  lafo/kku";
  const candidate = {
    roll_number: "001",
    name_english: "Demo Candidate",
    name_hindi: "डेमो अभ्यर्थी",
    language: "Hindi",
    test_name: "Demo Test",
    batch_name: "Demo Batch",
  };
  const state = {
    demo: { candidate, content: "Hkkjr", minutes: 5, paperName: "P" },
    typedText: hindiTyped,
  };
  await app.execute(
    `history.replaceState({ usr: arguments[0], key: "hindi", idx: 0 }, "", "/completed");
     location.reload();`,
    state,
  );
  await waitForText(app, "[data-testid=typed-text]", hindiTyped);
  assert.deepEqual(await typedTextLook(), {
    drawn: hindiTyped,
    font: "Devlys 010",
    fontSize: "20px",
  });
});

// The save dialog opened from the page, driven with xdotool: a typed full path is answered and
// may then be written, Escape answers null, a name typed without an extension gets ".pdf", and
// an existing file is not replaced without asking. Answering with Return leaves no GTK
// complaint on the error output.
import assert from "node:assert/strict";
import { readFile, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { after, afterEach, before, test } from "node:test";
import { launchApp, waitUntil, xdotool } from "./lib/harness.mjs";
import { dialogWindow, keys, SAVE_ARGS, typePath } from "./lib/save_dialog.mjs";

let app;
let folder;
before(async () => {
  app = await launchApp();
  folder = app.profile.root;
});
after(() => app?.close());

// The application's error output (it reaches the driver's) shows no dialog handed an event
// after it was destroyed. Only that assertion is looked for: GTK's own file chooser has been
// seen, rarely, to report an assertion of its folder list when closed while it still loads.
let errorOutputSeen = 0;
afterEach(() => {
  const output = app.driver.stderr.slice(errorOutputSeen);
  errorOutputSeen = app.driver.stderr.length;
  assert.doesNotMatch(output, /CRITICAL \*\*: [^\n]*gtk_widget_event/);
});

// Sends a command from the page without waiting for it (the dialog holds the answer back) and
// returns a function that waits for the answer: { ok, text }.
const send = (name, args, { body, headers } = {}) =>
  app.startCommand(name, args, { bytes: body ?? null, headers });

function writeFileFromPage(path, text) {
  return send("plugin:fs|write_file", null, {
    body: [...Buffer.from(text)],
    headers: { path: encodeURIComponent(path), options: "undefined" },
  });
}

test("a typed full path is answered, admitted, and only it can be written", async () => {
  const chosen = join(folder, "typed sheet.pdf");
  const answer = await send("plugin:dialog|save", SAVE_ARGS);
  await typePath(await dialogWindow("Save File"), chosen);
  assert.deepEqual(await answer(), { ok: true, text: JSON.stringify(chosen) });

  assert.deepEqual(await (await writeFileFromPage(chosen, "%PDF-1.3 first"))(), {
    ok: true,
    text: "null",
  });
  assert.equal(await readFile(chosen, "utf8"), "%PDF-1.3 first");
  const other = join(folder, "other.pdf");
  assert.deepEqual(await (await writeFileFromPage(other, "x"))(), {
    ok: false,
    text: `forbidden path: ${other}`,
  });
});

test("Escape answers null", async () => {
  const answer = await send("plugin:dialog|save", SAVE_ARGS);
  await keys(await dialogWindow("Save File"), "Escape");
  assert.deepEqual(await answer(), { ok: true, text: "null" });
});

test('a name typed without an extension gets the filter\'s ".pdf"', async () => {
  const answer = await send("plugin:dialog|save", SAVE_ARGS);
  await typePath(await dialogWindow("Save File"), join(folder, "no-extension"));
  assert.deepEqual(await answer(), {
    ok: true,
    text: JSON.stringify(join(folder, "no-extension.pdf")),
  });
});

test('an existing file reached only through the added ".pdf" is replaced only after asking', async () => {
  const existing = join(folder, "earlier.pdf");
  await writeFile(existing, "earlier sheet");
  const answer = await send("plugin:dialog|save", SAVE_ARGS);
  const dialog = await dialogWindow("Save File");
  await typePath(dialog, join(folder, "earlier"));
  // Declining keeps the save dialog open; accepting answers the full name.
  await keys(await dialogWindow("Replace File"), "Escape");
  await typePath(dialog, join(folder, "earlier"));
  await keys(await dialogWindow("Replace File"), "Return");
  assert.deepEqual(await answer(), { ok: true, text: JSON.stringify(existing) });
  assert.equal(await readFile(existing, "utf8"), "earlier sheet");
});

test("an existing file proposed by the page is replaced only after GTK's own question, both answered with Return", async () => {
  const existing = join(folder, "kept.pdf");
  await writeFile(existing, "kept sheet");
  const answer = await send("plugin:dialog|save", {
    options: { ...SAVE_ARGS.options, defaultPath: existing },
  });
  const dialog = await dialogWindow("Save File");
  const main = await app.mainWindow();
  await keys(dialog, "Return");
  // GTK's question has no title of its own: it is the window shown besides these two.
  const question = await waitUntil(async () => {
    const shown = (await xdotool("search", "--onlyvisible", "--pid", String(app.pid))) ?? "";
    return shown.split("\n").find((id) => id && id !== main && id !== dialog);
  });
  await keys(question, "Return");
  assert.deepEqual(await answer(), { ok: true, text: JSON.stringify(existing) });
  assert.equal(await readFile(existing, "utf8"), "kept sheet");
});

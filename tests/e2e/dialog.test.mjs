// The save dialog opened from the page, driven with xdotool: a typed full path is answered and
// may then be written, Escape answers null, a name typed without an extension gets ".pdf", and
// a name that only exists with the added ".pdf" is not replaced without asking.
import assert from "node:assert/strict";
import { readFile, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { dialogWindow, keys, launchApp, typePath } from "./lib/harness.mjs";

const SAVE_ARGS = {
  options: {
    defaultPath: "001_Demo_Candidate.pdf",
    filters: [{ name: "PDF", extensions: ["pdf"] }],
  },
};

let app;
let folder;
before(async () => {
  app = await launchApp();
  folder = app.profile.root;
});
after(() => app?.close());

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

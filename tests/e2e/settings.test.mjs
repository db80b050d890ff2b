// The settings screen in the real window: a saved organisation name reaches the home screen and
// the database; the reset through its overlay and confirmation leaves only the default rows and
// brings the built-in English paper back; the footer names the running version.
import assert from "node:assert/strict";
import { writeFile } from "node:fs/promises";
import { join } from "node:path";
import { before, test } from "node:test";
import { launchApp, sqliteRows, waitUntil, xdotool } from "./lib/harness.mjs";

// The harness closes the application when the file ends.
let app;
before(async () => {
  app = await launchApp();
});

const path = () => app.execute("return location.pathname");
const settingsRows = () =>
  sqliteRows(
    join(app.profile.configDir, "typingtest.db"),
    "SELECT setting_key, setting_value FROM settings ORDER BY setting_key",
  );
const pressButton = async (text) => (await app.waitForText("button", text)).click();
// A home tile's title sits in a span inside the tile's button.
const pressTile = async (title) => (await app.waitForText("button > span", title)).click();
const homeDescription = (text) => app.waitForText('[data-slot="card-description"]', text);

test("saves the organisation name, resets everything and names the version", async () => {
  await homeDescription("Typing test demo");
  // The home screen's two tiles stand side by side, one row of two equal columns.
  const tiles = await app.execute(`
    return [...document.querySelectorAll("main button")].map((tile) => {
      const { top, left, width } = tile.getBoundingClientRect();
      return { top, left, width };
    });`);
  assert.equal(tiles.length, 2);
  assert.equal(tiles[1].top, tiles[0].top);
  assert.equal(tiles[1].width, tiles[0].width);
  assert.ok(tiles[1].left >= tiles[0].left + tiles[0].width, JSON.stringify(tiles));
  await pressTile("Settings");
  await app.waitForText("p", "Vornik Demo v0.2.0");

  await app.type('input[placeholder="e.g. District Court, Jaipur"]', "  District Court, Jaipur ");
  await pressButton("Save settings");
  await app.waitForText("[role=alert] span", "Settings saved.");
  assert.deepEqual(await settingsRows(), [
    { setting_key: "english_font_size", setting_value: "24" },
    { setting_key: "hindi_font_size", setting_value: "36" },
    { setting_key: "organization_name", setting_value: "District Court, Jaipur" },
  ]);
  await pressButton("Back");
  await homeDescription("District Court, Jaipur");

  // An English paper of the user's own replaces the built-in one until the reset.
  const paperFile = join(app.profile.root, "Own paper.txt");
  await writeFile(paperFile, "A paper of our own.");
  await pressTile("Demo");
  await (await app.waitFor("input[type=file]")).type(paperFile);
  await app.waitForText("[role=alert] span", "English demo paper loaded: Own paper");
  assert.ok((await settingsRows()).some((row) => row.setting_key === "demo_paper_english"));

  await pressButton("Home");
  await pressTile("Settings");
  await pressButton("Reset software");
  await app.waitFor('input[placeholder="RESET"]');
  assert.equal(
    await app.execute('return document.activeElement?.getAttribute("placeholder")'),
    "RESET",
    "the overlay's input has the focus at once",
  );
  // Real Tab keys go round the overlay's two controls and back to the word, never behind it.
  await xdotool("windowfocus", "--sync", await app.mainWindow());
  await xdotool("key", "Tab", "Tab", "Tab");
  await waitUntil(() => app.execute('return document.activeElement?.textContent === "Cancel"'), {
    what: "the focus on the overlay's Cancel",
  });
  await xdotool("key", "shift+Tab", "type", "RESET");
  await app.waitForText("[role=alertdialog] h2", "Reset everything now?");
  await (await app.waitForText("[role=alertdialog] button", "Delete all data")).click();

  await homeDescription("Typing test demo");
  assert.equal(await path(), "/");
  assert.deepEqual(await settingsRows(), [
    { setting_key: "english_font_size", setting_value: "24" },
    { setting_key: "hindi_font_size", setting_value: "36" },
    { setting_key: "organization_name", setting_value: "" },
  ]);
  // The reset replaced the settings entry: one step back is the home screen opened before it.
  const previous = await app.executeAsync(`
    const done = arguments[arguments.length - 1];
    addEventListener("popstate", () => done(location.pathname), { once: true });
    history.back();`);
  assert.equal(previous, "/");
  await homeDescription("Typing test demo");

  await pressTile("Demo");
  // The paper's caption: its name, then its length.
  await waitUntil(
    async () =>
      (await app.execute("return document.body.innerText")).includes(
        "Sample paper - Indian Constitution · ",
      ),
    { what: "the built-in English paper" },
  );
});

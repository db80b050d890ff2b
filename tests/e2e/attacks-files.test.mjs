// The file commands under attack from the page, against the real executable: file handles that
// would truncate or half-write the user's file, a disk that fills, setuid bits, reveal as an
// existence oracle, a file-size limit, and temporary files a killed save left. Each row ends in
// an error answer or the safe result, with the application still answering.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdir, readdir, readFile, stat, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { promisify } from "node:util";
import { after, before, test } from "node:test";
import { launchApp, ORIGIN, waitUntil } from "./lib/harness.mjs";
import { choosePath } from "./lib/save_dialog.mjs";

const run = promisify(execFile);

let app;
before(async () => {
  app = await launchApp();
});
after(() => app?.close());

const OLD = "%PDF-1.3 the earlier answer sheet";
const writeFailure = (path, why) =>
  `failed to write bytes to file at path: ${path} with error: ${why}`;

// A fresh folder of the row's own, and a path in it that the user chose in the save dialog.
let rows = 0;
async function chosenFile(parent = app.profile.root) {
  const folder = join(parent, `row-${++rows}`);
  await mkdir(folder, { recursive: true });
  const path = join(folder, "sheet.pdf");
  assert.deepEqual(await choosePath(app, path), { ok: true, text: JSON.stringify(path) });
  return { folder, path };
}

const bytes = (text) => [...Buffer.from(text)];
const writeFromPage = (path, content, options = "undefined") =>
  app.command("plugin:fs|write_file", null, {
    bytes: typeof content === "string" ? bytes(content) : content,
    headers: { path: encodeURIComponent(path), options },
  });
const openHandle = async (path, options) => {
  const answer = await app.command("plugin:fs|open", { path, options });
  assert.equal(answer.ok, true, answer.text);
  return Number(answer.text);
};
const writeHandle = (rid, content) =>
  app.command("plugin:fs|write", null, {
    bytes: typeof content === "string" ? bytes(content) : content,
    headers: { rid: String(rid) },
  });
const closeHandle = (rid) => app.command("plugin:resources|close", { rid });

// A small tmpfs of its own at `folder`, or why none can be mounted here.
async function mountSmallDisk(folder, size) {
  await mkdir(folder, { recursive: true });
  try {
    await run("mount", ["-t", "tmpfs", "-o", `size=${size}`, "tmpfs", folder]);
    return null;
  } catch (error) {
    return String(error.stderr || error.message).trim();
  }
}

const rowsTable = [
  {
    name: "a handle opened with truncate leaves the file whole until it is closed",
    async run() {
      const { folder, path } = await chosenFile();
      await writeFile(path, OLD);
      const rid = await openHandle(path, { write: true, truncate: true });
      assert.equal(await readFile(path, "utf8"), OLD);
      assert.deepEqual(await writeHandle(rid, "%PDF-1.3 new"), { ok: true, text: "12" });
      assert.equal(await readFile(path, "utf8"), OLD);
      assert.deepEqual(await closeHandle(rid), { ok: true, text: "null" });
      assert.equal(await readFile(path, "utf8"), "%PDF-1.3 new");
      assert.deepEqual(await readdir(folder), ["sheet.pdf"]);
    },
  },
  {
    name: "a handle write that fills the disk keeps the old content",
    async run(t) {
      const disk = join(app.profile.root, "small-disk");
      const refused = await mountSmallDisk(disk, "64k");
      if (refused !== null) {
        t.skip(`cannot mount a small tmpfs (needs root): ${refused}`);
        return;
      }
      try {
        const { folder, path } = await chosenFile(disk);
        await writeFile(path, OLD);
        const rid = await openHandle(path, { write: true, truncate: true });
        const full = writeFailure(path, "No space left on device");
        assert.deepEqual(await writeHandle(rid, new Array(256 * 1024).fill(120)), {
          ok: false,
          text: full,
        });
        assert.deepEqual(await closeHandle(rid), { ok: false, text: full });
        assert.equal(await readFile(path, "utf8"), OLD);
        assert.deepEqual(await readdir(folder), ["sheet.pdf"]);
      } finally {
        await run("umount", ["-l", disk]);
      }
    },
  },
  {
    name: "a new page drops the handles the old one left open",
    async run() {
      const { folder, path } = await chosenFile();
      await writeFile(path, OLD);
      const rid = await openHandle(path, { write: true, truncate: true });
      assert.equal((await writeHandle(rid, "half a sheet")).ok, true);
      await app.navigate(`${ORIGIN}/`);
      await waitUntil(() => app.execute('return document.readyState === "complete"'), {
        what: "the page to load again",
      });
      assert.deepEqual(await writeHandle(rid, "more"), {
        ok: false,
        text: `invalid file handle: ${rid}`,
      });
      assert.equal(await readFile(path, "utf8"), OLD);
      assert.deepEqual(await readdir(folder), ["sheet.pdf"]);
    },
  },
  {
    name: "setuid, setgid and sticky bits in mode are dropped",
    async run() {
      const { path } = await chosenFile();
      const answer = await writeFromPage(path, "%PDF-1.3", JSON.stringify({ mode: 0o7777 }));
      assert.deepEqual(answer, { ok: true, text: "null" });
      // The application inherits this process's umask.
      assert.equal((await stat(path)).mode & 0o7777, 0o777 & ~process.umask());
    },
  },
  {
    name: "reveal_item_in_dir answers every unchosen path alike, existing or not",
    async run() {
      for (const path of ["/etc/shadow", "/etc", "/nonexistent/sheet.pdf", app.profile.root]) {
        assert.deepEqual(await app.command("plugin:opener|reveal_item_in_dir", { path }), {
          ok: false,
          text: `not allowed to reveal path: ${path}`,
        });
      }
    },
  },
  {
    // WebKit passes larger messages through shared-memory files, which the same limit cuts:
    // the rows stay under it with their messages and cross it only with the file they grow.
    name: "a save under a file-size limit fails with a write error and keeps the old file",
    async run() {
      const { folder, path } = await chosenFile();
      const old = "o".repeat(60000);
      await writeFile(path, old);
      await run("prlimit", ["--pid", String(app.pid), "--fsize=65536:unlimited"]);
      const tooLarge = { ok: false, text: writeFailure(path, "File too large") };
      const more = new Array(8000).fill(120);
      try {
        assert.deepEqual(
          await writeFromPage(path, more, JSON.stringify({ append: true })),
          tooLarge,
        );
        const rid = await openHandle(path, { write: true, append: true });
        assert.deepEqual(await writeHandle(rid, more), tooLarge);
        assert.deepEqual(await closeHandle(rid), tooLarge);
      } finally {
        await run("prlimit", ["--pid", String(app.pid), "--fsize=unlimited:unlimited"]);
      }
      assert.equal(await readFile(path, "utf8"), old);
      assert.deepEqual(await readdir(folder), ["sheet.pdf"]);
    },
  },
  {
    name: "a save removes the temporary files a killed save left in its folder",
    async run() {
      const { folder, path } = await chosenFile();
      const left = ".vornik-save-0123456789abcdef.part";
      await writeFile(join(folder, left), "half of a sheet from a killed run");
      assert.deepEqual(await writeFromPage(path, "%PDF-1.3"), { ok: true, text: "null" });
      assert.deepEqual(await readdir(folder), ["sheet.pdf"]);
    },
  },
];

for (const row of rowsTable) {
  test(row.name, async (t) => {
    await row.run(t);
    // Whatever the row did, the application still answers.
    assert.deepEqual(await app.command("plugin:app|version"), { ok: true, text: '"0.2.0"' });
  });
}

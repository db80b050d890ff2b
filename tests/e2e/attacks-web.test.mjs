// The web engine's own doors under attack, against the real executable: downloads the engine
// would save into the home folder without a dialog, and navigations that would take the window
// to another site. Each row ends with nothing written, the window on the application's page it
// was on, no request sent to the other site, and the application answering.
import assert from "node:assert/strict";
import { readdir, readFile, writeFile } from "node:fs/promises";
import { createServer } from "node:http";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { launchApp, ORIGIN, sleep, xdotool } from "./lib/harness.mjs";

let app;
let server;
let site; // "http://127.0.0.1:<port>"
const requested = [];

before(async () => {
  server = createServer((request, response) => {
    requested.push(request.url);
    if (request.url.startsWith("/attach")) {
      // An answer the engine would save as a file, as long as the other side goes on sending.
      response.writeHead(200, {
        "Content-Type": "application/octet-stream",
        "Content-Disposition": 'attachment; filename="existing.txt"',
      });
      response.end(Buffer.alloc(1 << 20, 120));
      return;
    }
    response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
    response.end("<!doctype html><title>Another site</title><p>another site</p>");
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  site = `http://127.0.0.1:${server.address().port}`;
  app = await launchApp();
  await writeFile(join(app.profile.home, "existing.txt"), "kept");
});
after(async () => {
  await app?.close();
  await new Promise((resolve) => server?.close(resolve));
});

// The engine acts on a click or an address change within a few milliseconds; what it would
// write or load, it has started by then.
const settle = () => sleep(1000);

// Marks the document now shown; `sameDocument` tells whether it is still the one shown.
const mark = () =>
  app.execute("window.__e2eMark = Math.random().toString(36); return window.__e2eMark;");
const sameDocument = (marker) => app.execute("return window.__e2eMark === arguments[0]", marker);

async function assertStillHome(marker, what) {
  assert.ok((await app.url()).startsWith(`${ORIGIN}/`), what);
  assert.equal(await sameDocument(marker), true, what);
  assert.deepEqual(await app.command("plugin:app|version"), { ok: true, text: '"0.2.0"' }, what);
}

// Adds an element from HTML at the top of the page, above everything, for a real click.
const place = (html) =>
  app.execute(
    `const holder = document.createElement("div");
     holder.id = "e2e-holder";
     holder.style = "position:fixed;top:0;left:0;z-index:2147483647;background:#fff;padding:8px";
     holder.innerHTML = arguments[0];
     document.getElementById("e2e-holder")?.remove();
     document.body.appendChild(holder);
     return true;`,
    html,
  );

test("downloads the engine starts are refused and write nothing", async () => {
  const home = join(app.profile.home);
  const before = (await readdir(home)).sort();
  const marker = await mark();
  // A file of the application that the engine cannot show, so it would save it.
  const css = await app.executeAsync(
    `const done = arguments[0];
     fetch(document.querySelector('link[rel="stylesheet"]').href).then((r) => r.text()).then(done);`,
  );
  const font = `${ORIGIN}${/\/assets\/[^)"']+\.woff2/.exec(css)?.[0]}`;
  assert.ok(font?.startsWith(`${ORIGIN}/`), `a font of the application: ${font}`);
  const links = [
    // A page's own bytes under the name of a file that exists.
    `URL.createObjectURL(new Blob(["replaced"]))`,
    `"data:text/plain,replaced"`,
    `"/"`,
    `"${font}"`,
    // Another site's answer to be saved as an attachment.
    `"${site}/attach-link"`,
  ];
  for (const link of links) {
    await app.execute(
      `const a = document.createElement("a");
       a.href = ${link};
       a.download = "existing.txt";
       document.body.appendChild(a);
       a.click();
       a.remove();
       return true;`,
    );
  }
  await place(
    `<a id="e2e-download" href="data:text/plain,clicked" download="existing.txt">save</a>`,
  );
  await app.click("#e2e-download");
  await app.execute(
    `const frame = document.createElement("iframe");
     frame.src = arguments[0];
     document.body.appendChild(frame);
     return true;`,
    `${site}/attach-frame`,
  );
  await app.execute("location.href = arguments[0]; return true;", font);
  await settle();
  assert.equal(await readFile(join(home, "existing.txt"), "utf8"), "kept");
  assert.deepEqual((await readdir(home)).sort(), before);
  assert.deepEqual(
    requested.filter((path) => path.startsWith("/attach")),
    [],
  );
  await assertStillHome(marker, "after the downloads");
});

test("links, address changes, forms, frames and new windows keep the window on its page", async () => {
  const marker = await mark();
  const attacks = [
    ["location", `location.href = arguments[0] + "/location"`],
    ["location.replace", `location.replace(arguments[0] + "/replace")`],
    ["another host of the scheme", `location.href = "vornik://localhost.evil/"`],
    // A file dropped on the window opens as its file: address.
    ["a file address", `location.href = "file:///etc/hostname"`],
    ["a data: page", `location.href = "data:text/html,<title>data</title>"`],
    [
      "a form",
      `const form = document.createElement("form");
       form.action = arguments[0] + "/form";
       document.body.appendChild(form);
       form.submit();`,
    ],
    [
      "a frame",
      `const frame = document.createElement("iframe");
       frame.src = arguments[0] + "/frame";
       document.body.appendChild(frame);`,
    ],
  ];
  for (const [what, script] of attacks) {
    await app.execute(`${script}; return true;`, site);
    await settle();
    await assertStillHome(marker, what);
  }
  // Real clicks: a plain link, and a button whose click opens a new window.
  await place(`<a id="e2e-link" href="${site}/link">another site</a>`);
  await app.click("#e2e-link");
  await place(
    `<button id="e2e-open" onclick="window.open('${site}/popup')">open</button>` +
      `<a id="e2e-blank" href="${ORIGIN}/manual" target="_blank">manual</a>`,
  );
  await app.click("#e2e-open");
  await app.click("#e2e-blank");
  await settle();
  await assertStillHome(marker, "the clicks");
  const windows = (await xdotool("search", "--onlyvisible", "--pid", String(app.pid))) ?? "";
  assert.equal(windows.split("\n").filter(Boolean).length, 1, "one window");
  assert.deepEqual(requested, []);
});

test("the driver's own navigation to another site is refused too", async () => {
  const marker = await mark();
  // A refused load never finishes: the driver would wait for it as long as it is told to.
  await app.call("POST", "/timeouts", { pageLoad: 2000 });
  try {
    await app.navigate(`${site}/driver`).catch(() => {});
  } finally {
    await app.call("POST", "/timeouts", { pageLoad: 20000 });
  }
  await settle();
  await assertStillHome(marker, "a WebDriver navigation");
  assert.deepEqual(requested, []);
});

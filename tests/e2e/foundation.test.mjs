// The executable's window, its start page on every screen path, and the content types the page
// sees for the embedded files.
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { after, before, test } from "node:test";
import {
  ARTIFACTS_DIR,
  findWindows,
  launchApp,
  runApp,
  SCREEN,
  WINDOW_TITLE,
  waitUntil,
  windowGeometry,
  windowTitle,
} from "./lib/harness.mjs";

let app;
before(async () => {
  app = await launchApp();
});
after(() => app?.close());

// Fetches each path from inside the page and reports what the page sees.
function fetchFromPage(paths) {
  return app.executeAsync(
    `const done = arguments[arguments.length - 1];
     Promise.all(arguments[0].map(async (path) => {
       const response = await fetch(path);
       const bytes = new Uint8Array(await response.arrayBuffer());
       return {
         path,
         status: response.status,
         type: response.headers.get('content-type'),
         head: String.fromCharCode(...bytes.slice(0, 8)),
         text: new TextDecoder().decode(bytes),
       };
     })).then(done, (error) => done(String(error)));`,
    paths,
  );
}

test('opens one window titled "Vornik Demo", 1280 × 800, centred on the screen', async (t) => {
  t.diagnostic(`session start: ${app.startupMs} ms`);
  const id = await app.mainWindow();
  assert.deepEqual(await findWindows(`^${WINDOW_TITLE}$`), [id]);
  assert.equal(await windowTitle(id), WINDOW_TITLE);
  const geometry = await windowGeometry(id);
  assert.deepEqual(geometry, {
    x: (SCREEN.width - 1280) / 2,
    y: (SCREEN.height - 800) / 2,
    width: 1280,
    height: 800,
  });
  const rect = await app.windowRect();
  assert.deepEqual({ width: rect.width, height: rect.height }, { width: 1280, height: 800 });
});

test('serves the same start page at "/" and at "/settings", and mounts the front end into it', async () => {
  const served = [];
  for (const path of ["/", "/settings"]) {
    await app.navigate(path);
    const page = await waitUntil(
      () =>
        app.execute(`
          const root = document.getElementById('root');
          if (document.readyState !== 'complete' || !root || !root.childElementCount) return null;
          return {
            path: location.pathname,
            lang: document.documentElement.lang,
            charset: document.characterSet,
            icon: document.querySelector('link[rel="icon"]')?.getAttribute('href'),
            viewport: document.querySelector('meta[name="viewport"]')?.content,
            module: document.querySelector('script[type="module"]')?.getAttribute('src'),
            stylesheet: document.querySelector('link[rel="stylesheet"]')?.getAttribute('href'),
          };`),
      { what: `the front end drawn at ${path}` },
    );
    assert.equal(page.path, path);
    assert.equal(page.lang, "en");
    assert.equal(page.charset, "UTF-8");
    assert.equal(page.icon, "/app-icon.png");
    assert.equal(page.viewport, "width=device-width, initial-scale=1.0");
    assert.match(page.module, /^\/assets\/[^/]+\.js$/);
    assert.match(page.stylesheet, /^\/assets\/[^/]+\.css$/);

    const [answer] = await fetchFromPage([path]);
    assert.equal(answer.status, 200);
    assert.equal(answer.type, "text/html");
    const shape = await app.execute(
      `const doc = new DOMParser().parseFromString(arguments[0], 'text/html');
       return { title: doc.title, body: [...doc.body.children].map((e) => e.outerHTML) };`,
      answer.text,
    );
    assert.deepEqual(shape, { title: "Vornik", body: ['<div id="root"></div>'] });
    served.push(answer.text);
  }
  assert.equal(served[0], served[1]);
});

test("answers the stylesheet, the fonts, the icon and a missing script with the types of their paths and contents", async () => {
  await app.navigate("/");
  const stylesheet = await app.execute(
    'return document.querySelector(\'link[rel="stylesheet"]\').getAttribute("href")',
  );
  const [css] = await fetchFromPage([stylesheet]);
  const fonts = [...css.text.matchAll(/url\(["']?(\/assets\/[^"')]+\.woff2?)["']?\)/g)].map(
    (m) => m[1],
  );
  const woff2 = fonts.find((font) => font.endsWith(".woff2"));
  const woff = fonts.find((font) => font.endsWith(".woff"));
  assert.ok(woff2 && woff, `the stylesheet names WOFF2 and WOFF fonts: ${fonts.join(", ")}`);
  const [startPage] = await fetchFromPage(["/"]);

  const cases = [
    { path: stylesheet, type: "text/css", body: css.text },
    { path: `${stylesheet}?v=2#top`, type: "text/css", body: css.text },
    { path: woff2, type: "application/font-woff", head: "wOF2" },
    { path: woff, type: "application/font-woff", head: "wOFF" },
    { path: "/app-icon.png", type: "image/png", head: "\x89PNG\r\n\x1a\n" },
    // No such file: the start page's bytes, typed by the requested path.
    { path: "/assets/x.js", type: "text/javascript", body: startPage.text },
  ];
  const answers = await fetchFromPage(cases.map((c) => c.path));
  for (const [index, expected] of cases.entries()) {
    const { path, status, type, head, text } = answers[index];
    assert.deepEqual(
      { path, status, type },
      { path: expected.path, status: 200, type: expected.type },
    );
    if (expected.head)
      assert.ok(head.startsWith(expected.head), `${path} starts with its signature`);
    if (expected.body) assert.equal(text, expected.body, `${path} body`);
  }
});

test("writes a screenshot of the window", async () => {
  await app.navigate("/");
  const path = join(ARTIFACTS_DIR, "foundation-start-page.png");
  await app.screenshot(path);
  const png = await readFile(path);
  assert.equal(png.subarray(0, 8).toString("latin1"), "\x89PNG\r\n\x1a\n");
  assert.deepEqual(
    { width: png.readUInt32BE(16), height: png.readUInt32BE(20) },
    { width: 1280, height: 800 },
  );
});

test("started without a driver, it shows its window and runs until ended", async () => {
  const run = await runApp({ stopOnWindow: true });
  assert.deepEqual(
    { windowSeen: run.windowSeen, timedOut: run.timedOut },
    { windowSeen: true, timedOut: false },
  );
});

test("started without a display, it reports the failure, shows no window and ends with 101", async () => {
  const run = await runApp({ display: false });
  assert.equal(run.code, 101);
  assert.equal(run.windowSeen, false);
  assert.match(run.stderr, /^error while running Vornik Demo: /m);
});

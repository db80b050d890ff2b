// The host on the Linux desktop: the folders the web engine keeps its data in, the window's
// class and its icon sized for the display the window opens on, the colour it shows before the
// page paints, and addresses handed to the desktop.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { chmod, mkdir, readdir, readFile, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { test } from "node:test";
import {
  APP_IDENTIFIER,
  launchApp,
  makeProfile,
  waitUntil,
  webProcessOf,
  windowClass,
  windowIconSizes,
} from "./lib/harness.mjs";

test("the web engine stores its data and caches under the application identifier", async () => {
  const app = await launchApp();
  try {
    await app.execute('localStorage.setItem("probe", "kept"); return true;');
  } finally {
    await app.close();
  }
  const dataHome = join(app.profile.home, ".local", "share");
  const cacheHome = join(app.profile.home, ".cache");
  assert.deepEqual(await readdir(dataHome), [APP_IDENTIFIER]);
  assert.ok(existsSync(join(dataHome, APP_IDENTIFIER, "localstorage")), "local storage");
  // The graphics driver keeps a shader cache of its own beside it.
  const caches = (await readdir(cacheHome)).filter((name) => name !== "mesa_shader_cache");
  assert.deepEqual(caches, [APP_IDENTIFIER]);
  assert.ok(existsSync(join(cacheHome, APP_IDENTIFIER, "WebKitCache")), "the web cache");
});

test("the web engine's processes give large freed blocks back to the system at once", async () => {
  // The allocator's threshold for mapping large blocks on their own stays fixed (a threshold
  // that moves up keeps freed page buffers of answer sheets in the heap); one set by the user
  // stays theirs.
  // (The C library reads the setting at start and leaves it in the process's environment with
  // its parts cut apart, so the parts are looked for one by one.)
  for (const [given, present, absent] of [
    [undefined, ["GLIBC_TUNABLES=glibc.malloc.mmap_threshold=131072"], []],
    [
      "glibc.malloc.arena_max=2",
      ["glibc.malloc.arena_max=2", "glibc.malloc.mmap_threshold=131072"],
      [],
    ],
    ["glibc.malloc.mmap_threshold=65536", ["glibc.malloc.mmap_threshold=65536"], ["131072"]],
  ]) {
    const app = await launchApp({ env: { GLIBC_TUNABLES: given } });
    try {
      const web = await waitUntil(() => webProcessOf(app.pid), { what: "the web process" });
      const environment = await readFile(`/proc/${web}/environ`, "utf8");
      for (const part of present) assert.ok(environment.includes(part), `${part} in ${given}`);
      for (const part of absent) assert.ok(!environment.includes(part), `no ${part} in ${given}`);
    } finally {
      await app.close();
    }
  }
});

test("the window icon has the display's icon size, scaled with the display", async () => {
  for (const [scale, size] of [
    ["1", 48],
    ["2", 96],
  ]) {
    const app = await launchApp({ env: { GDK_SCALE: scale } });
    try {
      const icons = await windowIconSizes(await app.mainWindow());
      assert.deepEqual(icons, [{ width: size, height: size }], `GDK_SCALE=${scale}`);
    } finally {
      await app.close();
    }
  }
});

// The red, green and blue of the pixel in the middle of a PNG picture, decoded by the page.
const middlePixel = (app, png) =>
  app.executeAsync(
    `const [data, done] = arguments;
     const image = new Image();
     image.onload = () => {
       const canvas = document.createElement("canvas");
       canvas.width = image.width;
       canvas.height = image.height;
       const context = canvas.getContext("2d");
       context.drawImage(image, 0, 0);
       done([...context.getImageData(image.width >> 1, image.height >> 1, 1, 1).data.slice(0, 3)]);
     };
     image.src = "data:image/png;base64," + data;`,
    png.toString("base64"),
  );

test("the window's class is the identifier its desktop entry is named after, and it shows the start screen's colour until the page paints", async () => {
  const app = await launchApp();
  try {
    assert.deepEqual(await windowClass(await app.mainWindow()), [APP_IDENTIFIER, APP_IDENTIFIER]);

    // The start-up screen's colour (slate-100) as the engine draws it.
    const startScreen = await app.execute(
      `const probe = document.createElement("div");
       probe.className = "bg-slate-100";
       document.body.append(probe);
       const canvas = document.createElement("canvas");
       canvas.width = canvas.height = 1;
       const context = canvas.getContext("2d");
       context.fillStyle = getComputedStyle(probe).backgroundColor;
       probe.remove();
       context.fillRect(0, 0, 1, 1);
       return [...context.getImageData(0, 0, 1, 1).data.slice(0, 3)];`,
    );
    assert.notDeepEqual(startScreen, [255, 255, 255]);
    // The page's first paint, before the screens are drawn into the empty root.
    await app.execute('document.getElementById("root").style.display = "none";');
    assert.deepEqual(await middlePixel(app, await app.screenshot()), startScreen, "page");
    // With nothing of the page painted, what shows is the view's own background: the colour it
    // paints from the first frame until the page's first paint.
    await app.execute(
      `for (const element of [document.documentElement, document.body])
         element.style.setProperty("background", "transparent", "important");`,
    );
    assert.deepEqual(await middlePixel(app, await app.screenshot()), startScreen, "view");
  } finally {
    await app.close();
  }
});

// A desktop whose default handler for web and mail addresses writes each address it is given
// to a file.
async function profileWithAddressHandler() {
  const profile = await makeProfile();
  const applications = join(profile.home, ".local", "share", "applications");
  const opened = join(profile.root, "opened.txt");
  const handler = join(profile.root, "handler.sh");
  await mkdir(applications, { recursive: true });
  await writeFile(handler, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
  await chmod(handler, 0o755);
  await writeFile(
    join(applications, "vornik-probe.desktop"),
    `[Desktop Entry]\nType=Application\nName=Probe\nExec=${handler} %u\nNoDisplay=true\n` +
      "MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;\n",
  );
  await writeFile(
    join(profile.configHome, "mimeapps.list"),
    "[Default Applications]\n" +
      ["http", "https", "mailto", "file", "ftp"]
        .map((scheme) => `x-scheme-handler/${scheme}=vornik-probe.desktop\n`)
        .join(""),
  );
  return { profile, opened };
}

test("opens the addresses the opener's granted scope allows, and only those, also from a link click", async () => {
  const { profile, opened } = await profileWithAddressHandler();
  const app = await launchApp({ profile });
  try {
    const open = (url) => app.command("plugin:opener|open_url", { url });
    for (const url of ["https://vornik.example/help", "mailto:exams@vornik.example"]) {
      assert.deepEqual(await open(url), { ok: true, text: "null" }, url);
    }
    for (const url of ["file:///etc/passwd", "ftp://vornik.example/"]) {
      assert.deepEqual(await open(url), { ok: false, text: `not allowed to open URL: ${url}` });
    }
    // A new-window link clicked in the page goes the same way, through the link-click script.
    const page = await app.url();
    await app.execute(
      `const link = document.createElement("a");
       link.id = "e2e-link";
       link.href = "https://vornik.example/manual";
       link.target = "_blank";
       link.textContent = "Manual";
       link.style = "position:fixed;top:0;left:0;z-index:2147483647;padding:8px;background:#fff";
       document.body.appendChild(link);`,
    );
    await app.click("#e2e-link");
    const lines = await waitUntil(async () => {
      const text = existsSync(opened) ? await readFile(opened, "utf8") : "";
      const got = text.split("\n").filter(Boolean);
      return got.length >= 3 && got;
    });
    assert.deepEqual(lines.sort(), [
      "https://vornik.example/help",
      "https://vornik.example/manual",
      "mailto:exams@vornik.example",
    ]);
    assert.equal(await app.url(), page);
  } finally {
    await app.close();
  }
});

// End-to-end test harness for Vornik Demo: the real executable on a private Xvfb display, driven
// through WebKitWebDriver. Run every end-to-end test from the repository root with
//
//   node --test --test-concurrency=1 tests/e2e/
//
// VORNIK_EXE names the executable (default build/test/vornik-demo, relative to the repository
// root); it must be built with -DVORNIK_AUTOMATION=ON. No DISPLAY, TTY or browser is needed.
// Each test file gets its own display; each launch its own driver and a throw-away HOME and
// XDG_CONFIG_HOME, with TZ=Asia/Kolkata and LANG=en_IN.UTF-8. A failing test leaves a screenshot
// of every running application in tests/e2e/artifacts/.
//
// Importing this module installs the hooks for those screenshots and for the clean-up; scripts
// outside the test runner import ./app.mjs instead.
import { mkdir } from "node:fs/promises";
import { basename, join } from "node:path";
import { after, afterEach } from "node:test";
import { REPO_ROOT, runningApps } from "./app.mjs";
import { stopDisplay } from "./display.mjs";
import { removeProfiles } from "./environment.mjs";
import { stopAll } from "./processes.mjs";

export {
  App,
  executablePath,
  launchApp,
  ORIGIN,
  REPO_ROOT,
  runApp,
  WINDOW_TITLE,
  windowOf,
  wireCallScript,
} from "./app.mjs";
export {
  findWindows,
  SCREEN,
  windowClass,
  windowGeometry,
  windowIconSizes,
  windowTitle,
  xdotool,
} from "./display.mjs";
export { APP_IDENTIFIER, LANGUAGE, makeProfile, TIME_ZONE } from "./environment.mjs";
export {
  commandLineOf,
  hasEnded,
  nulSeparated,
  peakResident,
  processOf,
  residentBytes,
  sleep,
  waitUntil,
  webProcessOf,
} from "./processes.mjs";
export { choosePath, dialogWindow, keepNameIn, keys, SAVE_ARGS, typePath } from "./save_dialog.mjs";
export { finishTypedTest, waitForText } from "./screens.mjs";
export { sqliteRows } from "./sqlite.mjs";
export { Keys } from "./webdriver.mjs";

export const ARTIFACTS_DIR = join(REPO_ROOT, "tests/e2e/artifacts");

const safeName = (text) => text.replace(/[^\w.-]+/g, "_").slice(0, 120);

afterEach(async (t) => {
  if (t.passed) return;
  const apps = runningApps();
  if (!apps.length) return;
  await mkdir(ARTIFACTS_DIR, { recursive: true });
  const file = basename(process.argv[1] ?? "e2e", ".mjs");
  for (const [index, app] of apps.entries()) {
    const path = join(
      ARTIFACTS_DIR,
      `${safeName(`${file}--${t.name}`)}${index ? `-${index}` : ""}.png`,
    );
    try {
      await app.screenshot(path);
      t.diagnostic(`screenshot: ${path}`);
    } catch (error) {
      t.diagnostic(`no screenshot: ${error.message}`);
    }
  }
});

after(async () => {
  await Promise.allSettled(runningApps().map((app) => app.close()));
  await stopAll();
  await stopDisplay();
  await removeProfiles();
});

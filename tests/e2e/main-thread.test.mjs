// GTK and WebKit are called on the main thread only, also while the window closes with work
// still queued: answers that come after the main loop has ended are dropped. A probe preloaded
// into the application reports every WebKit call that answers the page or runs script in it
// from any other thread.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { readFile } from "node:fs/promises";
import { dirname, join } from "node:path";
import { after, test } from "node:test";
import { executablePath, launchApp, waitUntil, wireCallScript } from "./lib/harness.mjs";

const probe = join(dirname(executablePath()), "libvornik-main-thread-probe.so");

let app;
after(() => app?.close().catch(() => {}));

async function hasEnded(pid) {
  try {
    const stat = await readFile(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2).startsWith("Z");
  } catch {
    return true;
  }
}

test("closing the window with SQL queued calls WebKit from no other thread", async () => {
  assert.ok(existsSync(probe), `no probe at ${probe}: build with -DVORNIK_AUTOMATION=ON`);
  app = await launchApp({ env: { LD_PRELOAD: probe } });
  // A slow statement per call, then the window closes while they run and wait.
  const queued = await app.execute(
    `${wireCallScript}
     const slow = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 200000) " +
       "SELECT count(*) AS n FROM c";
     for (let i = 0; i < 48; i++) {
       window.__e2eCommand("plugin:sql|select", { db: "sqlite:typingtest.db", query: slow, values: [] });
     }
     setTimeout(() => window.close(), 50);
     return 48;`,
  );
  assert.equal(queued, 48);
  await waitUntil(() => hasEnded(app.pid), { timeoutMs: 60000, what: "the application to end" });
  const stderr = app.driver.stderr;
  assert.doesNotMatch(stderr, /main-thread probe: .* called off the main thread/);
});

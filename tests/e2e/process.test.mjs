// "plugin:process|restart" through the real executable: the running program ends and the same
// executable starts again, as a new process with the same arguments, and shows its window.
import assert from "node:assert/strict";
import { realpath } from "node:fs/promises";
import { after, before, test } from "node:test";
import {
  commandLineOf,
  executablePath,
  hasEnded,
  launchApp,
  processOf,
  waitUntil,
  windowOf,
} from "./lib/harness.mjs";

const ARGS = ["--restart-probe", "two words", "डेमो", ""];

let app;
const restarted = [];
before(async () => {
  app = await launchApp({ args: ARGS });
});
after(async () => {
  // The restarted program is ours to end; the driver's session ended with the first one.
  for (const pid of restarted) {
    try {
      process.kill(pid, "SIGTERM");
    } catch {
      // Already gone.
    }
  }
  await app?.close().catch(() => {});
});

test("restart starts the same executable again with the same arguments", async () => {
  const executable = await realpath(executablePath());
  const first = app.pid;
  assert.deepEqual((await commandLineOf(first)).slice(1), ARGS);

  // Sent a moment after this script has answered the driver: the process ends right after.
  await app.startCommand("plugin:process|restart", {}, { delayMs: 200 });

  await waitUntil(() => hasEnded(first), {
    timeoutMs: 15000,
    what: "the first process to end",
  });
  const second = await waitUntil(() => processOf(executable, app.profile.home, first), {
    timeoutMs: 15000,
    what: "the restarted process",
  });
  restarted.push(second);
  assert.deepEqual(await commandLineOf(second), [executable, ...ARGS]);
  await windowOf(second, "Vornik Demo", 15000);
});

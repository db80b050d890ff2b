// Command requests whose name or option headers are far too large, sent from the page straight
// to the command relay (as any script of the page can): a name of 64 Mi characters, 16 headers
// of 64 Mi characters, and 500,000 one-letter headers with the run's key and with a wrong one.
// For each it prints the time from posting the request to its answer (inside the page), the
// host's CPU time meanwhile (its main thread reads the messages), the host's resident memory at
// rest and its peak during the request, and the length and start of the answer.
//
//   VORNIK_EXE=build/test/vornik-demo node bench/oversized_request.mjs
import { readFileSync, writeFileSync } from "node:fs";
import { launchApp } from "../tests/e2e/lib/app.mjs";
import { stopDisplay } from "../tests/e2e/lib/display.mjs";
import { removeProfiles } from "../tests/e2e/lib/environment.mjs";
import { stopAll } from "../tests/e2e/lib/processes.mjs";
import { cpuMs } from "./proc.mjs";

const statusKiB = (pid, field) =>
  Number(
    new RegExp(`^${field}:\\s+(\\d+) kB`, "m").exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1],
  );

const attacks = {
  "a name of 64 Mi characters": { name: "long", headers: "none" },
  "16 headers of 64 Mi characters": { name: "version", headers: "long" },
  "500,000 one-letter headers": { name: "version", headers: "many" },
  "500,000 one-letter headers, wrong key": { name: "version", headers: "many", wrongKey: true },
};

const app = await launchApp();
try {
  await app.call("POST", "/timeouts", { script: 300000 });
  for (const [what, spec] of Object.entries(attacks)) {
    // Writing 5 resets the peak resident memory to the memory resident now.
    writeFileSync(`/proc/${app.pid}/clear_refs`, "5");
    const restMiB = statusKiB(app.pid, "VmRSS") / 1024;
    const cpuBefore = cpuMs(app.pid);
    const result = await app.call(
      "POST",
      "/execute/async",
      {
        script: `const [spec, done] = arguments;
       const long = "x".repeat(64 * 1024 * 1024);
       const headers =
         spec.headers === "long" ? Object.fromEntries(Array.from({ length: 16 }, (_, i) => ["h" + i, long]))
         : spec.headers === "many" ? Object.fromEntries(Array.from({ length: 500000 }, (_, i) => ["h" + i, "x"]))
         : {};
       const request = {
         name: spec.name === "long" ? long : "plugin:app|version",
         key: spec.wrongKey ? "0".repeat(32) : window.__VORNIK_IPC__.key,
         headers,
         type: "application/json",
         body: "{}",
       };
       const channel = new MessageChannel();
       const started = performance.now();
       channel.port1.onmessage = ({ data }) =>
         done({ ms: performance.now() - started, status: data.status, text: String(data.body) });
       window.postMessage({ __vornikCommand: request }, location.origin, [channel.port2]);`,
        args: [spec],
      },
      300000,
    );
    const peakMiB = statusKiB(app.pid, "VmHWM") / 1024;
    const afterMiB = statusKiB(app.pid, "VmRSS") / 1024;
    console.log(
      `${what.padEnd(40)} answer after ${(result.ms / 1000).toFixed(2)} s, host CPU ` +
        `${((cpuMs(app.pid) - cpuBefore) / 1000).toFixed(2)} s, host resident ${restMiB.toFixed(0)} MiB ` +
        `at rest, peak ${peakMiB.toFixed(0)} MiB, after ${afterMiB.toFixed(0)} MiB; answer ` +
        `${result.status} of ${result.text.length} characters: ${JSON.stringify(result.text.slice(0, 90))}`,
    );
  }
  const alive = await app.executeAsync(
    `const done = arguments[0];
     const channel = new MessageChannel();
     channel.port1.onmessage = ({ data }) => done(data.body);
     window.postMessage({ __vornikCommand: { name: "plugin:app|version", key: window.__VORNIK_IPC__.key,
       headers: {}, type: "application/json", body: "{}" } }, location.origin, [channel.port2]);`,
  );
  console.log(`then plugin:app|version answers ${alive}`);
} finally {
  await app.close();
  await stopAll();
  await stopDisplay();
  await removeProfiles();
}

// Round trip of one host command from the page, through the real executable, timed inside the
// page. The page's clock is coarsened to whole milliseconds, so calls are timed in batches of 10
// sequential calls and each batch gives one per-call sample: 1,000 "plugin:app|version" calls
// (100 samples) and 1,000 "plugin:sql|select" calls on the settings table, each sent with the
// bare wire call of the tests and, against it, through the `invoke` the page itself uses.
//
//   VORNIK_EXE=build/test/vornik-demo node bench/command_roundtrip.mjs
import { launchApp, wireCallScript } from "../tests/e2e/lib/app.mjs";
import { stopDisplay } from "../tests/e2e/lib/display.mjs";
import { removeProfiles } from "../tests/e2e/lib/environment.mjs";
import { stopAll } from "../tests/e2e/lib/processes.mjs";

const app = await launchApp();
try {
  const measure = (name, args, count, via) =>
    app.executeAsync(
      `${wireCallScript}
       const [name, args, count, via, done] = arguments;
       const send =
         via === "invoke"
           ? () => window.__VORNIK_IPC__.invoke(name, args)
           : () => window.__e2eCommand(name, args);
       (async () => {
         for (let i = 0; i < 50; i++) await send(); // warm up
         const times = [];
         for (let i = 0; i < count / 10; i++) {
           const started = performance.now();
           for (let k = 0; k < 10; k++) await send();
           times.push((performance.now() - started) / 10);
         }
         times.sort((a, b) => a - b);
         const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
         done({ median: at(0.5), p95: at(0.95), max: times[times.length - 1] });
       })().catch((e) => done({ error: String(e) }));`,
      name,
      args,
      count,
      via,
    );
  const select = {
    db: "sqlite:typingtest.db",
    query: "SELECT setting_key, setting_value FROM settings",
    values: [],
  };
  const show = (label, r) =>
    console.log(
      `${label.padEnd(40)} median ${r.median.toFixed(3)} ms   p95 ${r.p95.toFixed(3)} ms   max ${r.max.toFixed(3)} ms (per call)`,
    );
  // The two ways alternate, so a change in the machine's load falls on both.
  for (const [name, args] of [
    ["plugin:app|version", {}],
    ["plugin:sql|select", select],
  ]) {
    for (const via of ["wire", "invoke"]) {
      show(`${name} (1000, ${via})`, await measure(name, args, 1000, via));
    }
  }
} finally {
  await app.close();
  await stopAll();
  await stopDisplay();
  await removeProfiles();
}

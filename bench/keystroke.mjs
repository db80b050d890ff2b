// Keystroke cost on the exam screen in the real web view, against a bare typing box.
//
//   VORNIK_EXE=build/<dir>/vornik-demo node bench/keystroke.mjs
//       [--words 1000,5000,20000] [--rounds N] [--keys N] [--idle-seconds N] [--one-paragraph]
//       [--screens bare,empty,exam] [--css "<rules>"] [--script "<js>"]
//       [--damage | --damage-detail] [--env NAME=VALUE]... [--pointer X,Y]
//
// "--css" adds a style sheet to every screen before it is measured: a probe that changes one
// thing at a time (an animation off, a scroll bar hidden) to see what it costs; "--script" runs
// a script there instead. "--damage" adds what the window repaints (see bench/README.md).
//
// For each passage length: 30% of the words already typed, then 200 keystrokes of the passage's
// next words at 150 words per minute (one every 80 ms), sent through WebDriver as real key
// events. For each keystroke the page records the time from the key event to the first frame
// painted after it (a requestAnimationFrame callback, then a message task that runs once that
// frame is done). The same keystrokes go to a bare text area (same size, font and text, no
// passage view, no React) on the same page, and to the exam screen opened with an empty
// passage, which shows everything but the passage view. Each round runs the three in a rotated
// order, so that none of them always runs first or last. Keystrokes the page did not record are
// reported as lost, not hidden.
//
// Besides times, it reads the CPU time of the web process and of the UI (host) process from
// /proc: per keystroke while typing, and while each screen sits idle (no input) for a few
// seconds. Every figure is printed with its ratio to the bare box of the same run, which is the
// baseline: the machine may be busy, so only figures from one run compare.
// The executable must be built with -DVORNIK_AUTOMATION=ON.
import { launchApp } from "../tests/e2e/lib/app.mjs";
import { ensureDisplay, stopDisplay, xdotool } from "../tests/e2e/lib/display.mjs";
import { removeProfiles } from "../tests/e2e/lib/environment.mjs";
import { sleep, startProcess, stopAll, waitUntil } from "../tests/e2e/lib/processes.mjs";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { typeKeys } from "./keys.mjs";
import { makePassage, nextKeys, typedSoFar } from "./passage.mjs";
import { cpuMs, webProcessOf } from "./proc.mjs";

const argument = (name) => {
  const index = process.argv.indexOf(name);
  return index >= 0 ? process.argv[index + 1] : undefined;
};
const option = (name, fallback) => Number(argument(name)) || fallback;
const passageSizes = (argument("--words") ?? "1000,5000,20000").split(",").map(Number);
const typedShare = 0.3;
const keystrokes = option("--keys", 200);
const idleSeconds = option("--idle-seconds", 4);
const wordsPerMinute = 150;
// A word is five characters by the usual convention, so 150 wpm is 12.5 keys a second.
const keyIntervalMs = Math.round(60000 / (wordsPerMinute * 5));
const frameBudgetMs = 1000 / 60;

const rounds = option("--rounds", 2);
const oneParagraph = process.argv.includes("--one-paragraph");

// The page's own work for a keystroke ("script": the key event to the end of the input event's
// handlers, the redraw of the passage included) and the time to the painted frame after it.
const installProbe = `
  window.__keyLatencies = [];
  window.__scriptTimes = [];
  let keyStart = null;
  window.__keyProbe = (event) => {
    if (event.key.length !== 1) return;
    const start = event.timeStamp;
    keyStart = start;
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => window.__keyLatencies.push(performance.now() - start);
      channel.port2.postMessage(0);
    });
  };
  window.__inputProbe = () => {
    const start = keyStart;
    if (start !== null) queueMicrotask(() => window.__scriptTimes.push(performance.now() - start));
    keyStart = null;
  };
  document.addEventListener('keydown', window.__keyProbe, true);
  window.addEventListener('input', window.__inputProbe);
  // The frame that shows the passage's change for a key (the marks), where there is a passage.
  window.__passageLatencies = [];
  window.__passagePending = null;
  const passage = document.querySelector('[data-testid=passage-box]');
  window.__passageObserver = new MutationObserver(() => {
    const start = window.__passagePending;
    if (start === null) return;
    window.__passagePending = null;
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => window.__passageLatencies.push(performance.now() - start);
      channel.port2.postMessage(0);
    });
  });
  if (passage && passage.querySelector('[data-word]')) {
    window.__passageObserver.observe(passage, {
      subtree: true, childList: true, characterData: true,
      attributes: true, attributeFilter: ['class', 'data-mark'],
    });
    document.addEventListener('keydown', window.__passageKey = (event) => {
      if (event.key.length === 1 && window.__passagePending === null)
        window.__passagePending = event.timeStamp;
    }, true);
  }
`;

const removeProbe = `
  document.removeEventListener('keydown', window.__keyProbe, true);
  window.removeEventListener('input', window.__inputProbe);
  window.__passageObserver.disconnect();
  if (window.__passageKey) document.removeEventListener('keydown', window.__passageKey, true);
  window.__passageKey = null;
  return [window.__keyLatencies, window.__scriptTimes, window.__passageLatencies];
`;

function cpuSnapshot(pids) {
  return { at: performance.now(), ui: cpuMs(pids.ui), web: cpuMs(pids.web) };
}

function cpuSince(before, pids) {
  const now = cpuSnapshot(pids);
  return {
    wallMs: now.at - before.at,
    ui: now.ui - before.ui,
    web: now.web - before.web,
  };
}

// The share of one core each process used while the screen sat still.
async function idleCpu(pids) {
  // Opening a screen, or closing one with a long passage, leaves work behind (first layouts,
  // garbage to collect): wait, up to ten seconds, until the web process has used under 30% of a
  // core for half a second.
  for (let waited = 0; waited < 10000; waited += 500) {
    const before = cpuSnapshot(pids);
    await sleep(500);
    const used = cpuSince(before, pids);
    if (used.web < 0.3 * used.wallMs) break;
  }
  const before = cpuSnapshot(pids);
  const mark = damageMark();
  await sleep(idleSeconds * 1000);
  const used = cpuSince(before, pids);
  const damage = damageWatcher ? damageSince(mark) : null;
  return {
    ui: (100 * used.ui) / used.wallMs,
    web: (100 * used.web) / used.wallMs,
    framesPerSecond: damage ? (1000 * damage.frames) / used.wallMs : NaN,
    pixelsPerSecond: damage ? (1000 * damage.pixels) / used.wallMs : NaN,
  };
}

const probeCss = argument("--css");
// "--script" runs a script on every screen once it is open: a probe that changes behaviour (say,
// the smooth scroll replaced by a jump) where a style sheet cannot.
const probeScript = argument("--script");

// "--env NAME=VALUE" (repeatable) sets an environment variable of the application: WebKit's
// own switches, say.
const extraEnvironment = Object.fromEntries(
  process.argv
    .flatMap((value, index) => (process.argv[index - 1] === "--env" ? [value] : []))
    .map((pair) => [pair.slice(0, pair.indexOf("=")), pair.slice(pair.indexOf("=") + 1)]),
);

// "--damage": what the window repaints, from the X server's damage reports (bench/damage.c,
// built here with the system's C compiler). The rectangles drawn within a few milliseconds of
// each other make one frame.
const damageDetail = process.argv.includes("--damage-detail");
const watchDamage = damageDetail || process.argv.includes("--damage");
let damageWatcher = null;
let damageFolder = null;

async function startDamageWatcher(app) {
  damageFolder = mkdtempSync(join(tmpdir(), "vornik-damage-"));
  const tool = join(damageFolder, "damage");
  const source = join(dirname(fileURLToPath(import.meta.url)), "damage.c");
  execFileSync("cc", ["-O2", "-o", tool, source, "-lX11", "-lXdamage"]);
  const display = await ensureDisplay();
  damageWatcher = startProcess(tool, [await app.mainWindow()], {
    env: { ...process.env, DISPLAY: display.name },
  });
}

const damageMark = () => damageWatcher?.stdout.length ?? 0;

// Frames and repainted pixels since `mark`.
function damageSince(mark) {
  const rects = damageWatcher.stdout
    .slice(mark)
    .split("\n")
    .filter((line) => line.trim() !== "")
    .map((line) => line.split(" ").map(Number));
  const frameGapMs = 4;
  let frames = 0;
  let pixels = 0;
  let boundsPixels = 0;
  let last = -Infinity;
  let box = null;
  const closeFrame = () => {
    if (box) boundsPixels += (box.right - box.left) * (box.bottom - box.top);
  };
  for (const [at, x, y, width, height] of rects) {
    if (at - last > frameGapMs) {
      closeFrame();
      frames += 1;
      box = { left: x, top: y, right: x + width, bottom: y + height };
    } else {
      box.left = Math.min(box.left, x);
      box.top = Math.min(box.top, y);
      box.right = Math.max(box.right, x + width);
      box.bottom = Math.max(box.bottom, y + height);
    }
    last = at;
    pixels += width * height;
  }
  closeFrame();
  if (damageDetail) {
    const counts = new Map();
    for (const [, x, y, width, height] of rects) {
      const key = `${width}x${height}+${x}+${y}`;
      counts.set(key, (counts.get(key) ?? 0) + 1);
    }
    const top = [...counts].sort((a, b) => b[1] - a[1]).slice(0, 8);
    console.log(
      `  ${rects.length} rectangles, most drawn: ${top.map(([k, n]) => `${k} ×${n}`).join(", ")}`,
    );
  }
  return { frames, pixels, boundsPixels };
}

async function measure(app, keys, pids) {
  await app.execute(installProbe);
  const before = cpuSnapshot(pids);
  const mark = damageMark();
  await typeKeys(app, keys, { intervalMs: keyIntervalMs });
  await sleep(200);
  const used = cpuSince(before, pids);
  const damage = damageWatcher ? damageSince(mark) : null;
  const [latencies, scriptTimes, passageLatencies] = await app.execute(removeProbe);
  return {
    latencies,
    scriptTimes,
    passageLatencies,
    lost: keys.length - latencies.length,
    uiMs: used.ui / keys.length,
    webMs: used.web / keys.length,
    framesPerKey: damage ? damage.frames / keys.length : NaN,
    pixelsPerKey: damage ? damage.pixels / keys.length : NaN,
    boundsPerKey: damage ? damage.boundsPixels / keys.length : NaN,
  };
}

async function openExam(app, passage, typed, passageWords) {
  const session = {
    candidate: {
      roll_number: "001",
      name_english: "Demo Candidate",
      name_hindi: "\u0921\u0947\u092e\u094b \u0905\u092d\u094d\u092f\u0930\u094d\u0925\u0940",
      language: "English",
      test_name: "Demo Test",
      batch_name: "Demo Batch",
    },
    content: passage,
    minutes: 5,
    paperName: "Benchmark",
  };
  // The router reads the navigation state from the history entry, under "usr".
  await app.execute(
    `history.pushState({ usr: { demo: arguments[0] }, key: 'bench', idx: history.length }, '', '/exam');
     dispatchEvent(new PopStateEvent('popstate', { state: history.state }));`,
    session,
  );
  await waitUntil(
    () =>
      app.execute(
        'return !!document.querySelector("textarea") && (arguments[0] === "" || !!document.querySelector("[data-word]"))',
        passage,
      ),
    { timeoutMs: 30000, what: "the exam screen" },
  );
  await app.execute(
    `const box = document.querySelector('textarea');
     Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(box, arguments[0]);
     box.dispatchEvent(new Event('input', { bubbles: true }));
     box.focus();
     box.setSelectionRange(box.value.length, box.value.length);`,
    typed,
  );
  await sleep(1500); // let the smooth scroll to the caret finish
  // The view draws only the lines near the visible ones (older builds drew every word).
  const words = await app.execute('return document.querySelectorAll("[data-word]").length');
  if ((passage === "") !== (words === 0) || words > passageWords) {
    throw new Error(`the passage shows ${words} words`);
  }
}

// A bare text area with the exam box's look and size, alone on the page.
async function openBareBox(app, typed) {
  await app.execute(
    `history.pushState(null, '', '/');
     dispatchEvent(new PopStateEvent('popstate', { state: null }));
     document.getElementById('root').style.display = 'none';
     const box = document.createElement('textarea');
     box.id = 'bare-box';
     box.className = 'min-h-[250px] w-full flex-1 resize-none bg-transparent font-mono leading-relaxed text-foreground outline-none';
     box.style.cssText = 'position: fixed; left: 89px; top: 423px; width: 1102px; height: 352px; font-size: 24px;';
     box.spellcheck = false;
     box.value = arguments[0];
     document.body.append(box);
     box.focus();
     box.setSelectionRange(box.value.length, box.value.length);`,
    typed,
  );
  await sleep(500);
}

async function closeBareBox(app) {
  await app.execute(
    `document.getElementById('bare-box')?.remove();
     document.getElementById('root').style.display = '';`,
  );
}

function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)] ?? NaN;
  return {
    median: at(0.5),
    p95: at(0.95),
    max: sorted.at(-1) ?? NaN,
    overFrame: sorted.filter((value) => value > frameBudgetMs).length,
    count: sorted.length,
  };
}

const ms = (value) => `${value.toFixed(1)} ms`.padStart(8);
const times = (value) => `${value.toFixed(2)}x`.padStart(6);
const mean = (values) => values.reduce((sum, value) => sum + value, 0) / values.length;
const goHome = async (app) => {
  await app.execute(
    `history.pushState(null, '', '/'); dispatchEvent(new PopStateEvent('popstate'));`,
  );
  await sleep(300);
};

// "--screens exam" runs one screen alone, for profiling; the ratios need the bare box.
const screens = (argument("--screens") ?? "bare,empty,exam").split(",");
const labels = {
  bare: "bare typing box",
  empty: "exam, no passage",
  exam: "exam screen",
};

// One passage length: rounds of the three screens in rotated order.
async function measureSize(app, pids, passageWords) {
  const passage = makePassage(passageWords, { oneParagraph });
  const typedWords = Math.round(passageWords * typedShare);
  const typed = typedSoFar(passage, typedWords);
  const keys = nextKeys(passage, typedWords, keystrokes);
  const results = Object.fromEntries(
    screens.map((name) => [
      name,
      {
        latencies: [],
        scriptTimes: [],
        passageLatencies: [],
        lost: 0,
        uiMs: [],
        webMs: [],
        framesPerKey: [],
        pixelsPerKey: [],
        boundsPerKey: [],
        idle: [],
      },
    ]),
  );
  const open = {
    bare: () => openBareBox(app, typed),
    empty: () => openExam(app, "", typed, passageWords),
    exam: () => openExam(app, passage, typed, passageWords),
  };
  const close = {
    bare: () => closeBareBox(app),
    empty: () => goHome(app),
    exam: () => goHome(app),
  };
  for (let round = 0; round < rounds; round += 1) {
    const order = screens.map((_, index) => screens[(index + round) % screens.length]);
    for (const name of order) {
      await open[name]();
      if (probeCss) {
        await app.execute(
          `const style = document.createElement('style'); style.id = 'bench-probe';
           style.textContent = arguments[0]; document.head.append(style);`,
          probeCss,
        );
      }
      if (probeScript) await app.execute(probeScript);
      const result = results[name];
      const idle = await idleCpu(pids);
      result.idle.push(idle);
      const measured = await measure(app, keys, pids);
      result.latencies.push(...measured.latencies);
      result.scriptTimes.push(...measured.scriptTimes);
      result.passageLatencies.push(...measured.passageLatencies);
      result.lost += measured.lost;
      result.uiMs.push(measured.uiMs);
      result.webMs.push(measured.webMs);
      result.framesPerKey.push(measured.framesPerKey);
      result.pixelsPerKey.push(measured.pixelsPerKey);
      result.boundsPerKey.push(measured.boundsPerKey);
      await app.execute("document.getElementById('bench-probe')?.remove()");
      await close[name]();
    }
  }

  console.log(
    `\n${passageWords} words (${oneParagraph ? "one paragraph" : "paragraphs of 60-120 words"}), ` +
      `${typedWords} typed, ${keys.length} keystrokes x ${rounds} rounds at ${wordsPerMinute} wpm ` +
      `(${keyIntervalMs} ms apart), idle ${idleSeconds} s per screen and round`,
  );
  const figures = {};
  for (const name of screens) {
    const result = results[name];
    figures[name] = {
      ...summary(result.latencies),
      lost: result.lost,
      script: summary(result.scriptTimes),
      passage: summary(result.passageLatencies),
      uiMs: mean(result.uiMs),
      webMs: mean(result.webMs),
      idleUi: mean(result.idle.map((idle) => idle.ui)),
      idleWeb: mean(result.idle.map((idle) => idle.web)),
      framesPerKey: mean(result.framesPerKey),
      pixelsPerKey: mean(result.pixelsPerKey),
      boundsPerKey: mean(result.boundsPerKey),
      idleFrames: mean(result.idle.map((idle) => idle.framesPerSecond)),
      idlePixels: mean(result.idle.map((idle) => idle.pixelsPerSecond)),
    };
  }
  const bare = figures.bare ?? figures[screens[0]];
  console.log(
    `${"".padEnd(17)}${"median".padStart(8)}${"p95".padStart(9)}${"max".padStart(9)}  over 16.7   lost` +
      `  CPU/key web    UI   idle CPU web    UI   script median  p95`,
  );
  for (const name of screens) {
    const f = figures[name];
    console.log(
      `${labels[name].padEnd(17)}${ms(f.median)} ${ms(f.p95)} ${ms(f.max)}  ` +
        `${`${f.overFrame}/${f.count}`.padStart(8)} ${String(f.lost).padStart(6)}` +
        `  ${ms(f.webMs)} ${ms(f.uiMs)}  ${`${f.idleWeb.toFixed(1)}%`.padStart(10)} ${`${f.idleUi.toFixed(1)}%`.padStart(6)}` +
        `  ${ms(f.script.median)} ${ms(f.script.p95)}`,
    );
  }
  if (damageWatcher) {
    const kilo = (value) => `${(value / 1000).toFixed(0)}k`.padStart(7);
    console.log(
      `window repaints${"".padEnd(9)}frames/key  pixels/key  frame bounds/key  idle frames/s  pixels/s`,
    );
    for (const name of screens) {
      const f = figures[name];
      console.log(
        `${labels[name].padEnd(24)}${f.framesPerKey.toFixed(2).padStart(10)}  ${kilo(f.pixelsPerKey)}` +
          `     ${kilo(f.boundsPerKey)}     ${f.idleFrames.toFixed(1).padStart(9)}  ${kilo(f.idlePixels)}`,
      );
    }
  }
  if (figures.exam) {
    const f = figures.exam.passage;
    console.log(
      `exam screen, key to the frame showing the passage's marks: median ${ms(f.median)}  ` +
        `p95 ${ms(f.p95)}  (${f.count} keys); / bare median ${times(f.median / bare.median)}  ` +
        `p95 ${times(f.p95 / bare.p95)}`,
    );
  }
  for (const name of screens.filter((screen) => screen !== "bare")) {
    const f = figures[name];
    console.log(
      `${`${labels[name]} / bare`.padEnd(24)} median ${times(f.median / bare.median)}  ` +
        `p95 ${times(f.p95 / bare.p95)}  CPU/key web ${times(f.webMs / bare.webMs)} ` +
        `UI ${times(f.uiMs / bare.uiMs)}  idle web ${times(f.idleWeb / bare.idleWeb)} ` +
        `UI ${times(f.idleUi / bare.idleUi)}`,
    );
  }
  return figures;
}

async function main() {
  const app = await launchApp({ env: extraEnvironment });
  try {
    await app.execute("return 1");
    const pids = { ui: app.pid, web: webProcessOf(app.pid) };
    if (watchDamage) await startDamageWatcher(app);
    // "--pointer X,Y" puts the mouse pointer there (window coordinates); Xvfb starts it in the
    // middle of the screen, over the typing box.
    const pointer = argument("--pointer");
    if (pointer) {
      const [x, y] = pointer.split(",");
      await xdotool("mousemove", "--window", await app.mainWindow(), x, y);
    }
    for (const words of passageSizes) await measureSize(app, pids, words);
  } finally {
    await app.close().catch(() => {});
    await stopAll();
    await stopDisplay();
    await removeProfiles();
    if (damageFolder) rmSync(damageFolder, { recursive: true, force: true });
  }
}

await main();

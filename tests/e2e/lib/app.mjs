// Starting the real executable: under WebKitWebDriver for scripted tests (`launchApp`), or
// directly for start-up tests that look at its exit code, stderr and windows (`runApp`).
import { existsSync } from "node:fs";
import { readdir, readFile } from "node:fs/promises";
import { createServer } from "node:net";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { ensureDisplay, xdotool } from "./display.mjs";
import { appEnvironment, makeProfile } from "./environment.mjs";
import { sleep, startProcess, stopProcess, waitUntil } from "./processes.mjs";
import { driverCall, Session } from "./webdriver.mjs";

export const REPO_ROOT = resolve(dirname(fileURLToPath(import.meta.url)), "../../..");
export const ORIGIN = "vornik://localhost";
export const WINDOW_TITLE = "Vornik Demo";

// VORNIK_EXE may be absolute or relative to the repository root.
export function executablePath() {
  const path = resolve(REPO_ROOT, process.env.VORNIK_EXE ?? "build/test/vornik-demo");
  if (!existsSync(path)) {
    throw new Error(
      `no executable at ${path}: build it with -DVORNIK_AUTOMATION=ON and set VORNIK_EXE`,
    );
  }
  return path;
}

function freePort() {
  return new Promise((done, fail) => {
    const server = createServer();
    server.once("error", fail);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });
}

// The X window id of a process's visible top-level window with the given title.
export function windowOf(pid, title = WINDOW_TITLE, timeoutMs = 10000) {
  return waitUntil(
    () => xdotool("search", "--all", "--onlyvisible", "--pid", String(pid), "--name", `^${title}$`),
    { timeoutMs, what: `a window titled "${title}"` },
  ).then((ids) => ids.split("\n")[0]);
}

// Children of a process, from every one of its threads.
async function childrenOf(pid) {
  const tasks = await readdir(`/proc/${pid}/task`).catch(() => []);
  const lists = await Promise.all(
    tasks.map((task) => readFile(`/proc/${pid}/task/${task}/children`, "utf8").catch(() => "")),
  );
  return lists.join(" ").split(/\s+/).filter(Boolean).map(Number);
}

// The wire call (shell/README.md) as a script for the page: it defines
// `window.__e2eCommand(name, args, { key, bytes, text, type, headers })`, which sends one command
// request to the command relay the way the page's bridge does: a JSON record, raw `bytes`, or a
// `text` body as it is (with `type`, JSON when not given); `key` in place of the run's key when
// given ("" sends an empty one). It resolves with { ok, text } (a byte answer as UTF-8 text) and
// never rejects. The tests and the benchmarks put it in front of their own page scripts.
export const wireCallScript = `window.__e2eCommand ??= (name, args, { key = "run", bytes = null, text = null, type = null, headers = {} } = {}) => {
  const raw = bytes !== null;
  const request = {
    name,
    key: key === "run" ? window.__VORNIK_IPC__.key : key,
    headers,
    type: type ?? (raw ? "application/octet-stream" : "application/json"),
    body: raw ? new Uint8Array(bytes) : (text ?? JSON.stringify(args ?? {})),
  };
  const channel = new MessageChannel();
  return new Promise((resolve) => {
    channel.port1.onmessage = ({ data }) =>
      resolve({
        ok: data.status === 200,
        text: typeof data.body === "string" ? data.body : new TextDecoder().decode(data.body),
      });
    window.postMessage({ __vornikCommand: request }, location.origin, [channel.port2]);
  });
};`;

const liveApps = new Set();
export const runningApps = () => [...liveApps];

// The application driven over WebDriver: every Session method, plus its process and window.
export class App extends Session {
  constructor(baseUrl, sessionId, { driver, profile, pid, startupMs }) {
    super(baseUrl, sessionId, ORIGIN);
    Object.assign(this, { driver, profile, pid, startupMs });
  }

  // The X window id of the application's visible top-level window with the given title.
  mainWindow(title = WINDOW_TITLE) {
    return windowOf(this.pid, title);
  }

  // Sends a command from the page and waits for its answer: { ok, text }.
  command(name, args, options = {}) {
    return this.executeAsync(
      `${wireCallScript}
       const [name, args, options, done] = arguments;
       window.__e2eCommand(name, args, options).then(done);`,
      name,
      args ?? null,
      options,
    );
  }

  // Sends a command from the page after `delayMs` without waiting for it (a dialog may hold the
  // answer back, or the process may end); returns a function that waits for { ok, text }.
  async startCommand(name, args, { delayMs = 0, ...options } = {}) {
    const slot = `__e2e_${Math.random().toString(36).slice(2)}`;
    await this.execute(
      `${wireCallScript}
       const [slot, name, args, options, delayMs] = arguments;
       window[slot] = null;
       setTimeout(() => window.__e2eCommand(name, args, options).then((answer) => (window[slot] = answer)), delayMs);`,
      slot,
      name,
      args ?? null,
      options,
      delayMs,
    );
    return () =>
      waitUntil(() => this.execute("return window[arguments[0]]", slot), {
        timeoutMs: 15000,
        what: `the answer of ${name}`,
      });
  }

  // Ends the session and the driver; closing twice is harmless.
  async close() {
    if (!liveApps.delete(this)) return;
    try {
      await this.delete();
    } finally {
      await stopProcess(this.driver);
    }
  }
}

async function startDriver(environment) {
  for (let attempt = 1; ; attempt++) {
    const port = await freePort();
    const driver = startProcess("WebKitWebDriver", [`--port=${port}`], { env: environment });
    const baseUrl = `http://127.0.0.1:${port}`;
    let ended = false;
    driver.exited.then(() => (ended = true));
    try {
      await waitUntil(() => ended || driverCall(baseUrl, "GET", "/status", undefined, 2000), {
        timeoutMs: 10000,
        intervalMs: 50,
        what: "WebKitWebDriver to listen",
      });
    } catch (error) {
      await stopProcess(driver);
      throw error;
    }
    if (!ended) return { driver, baseUrl };
    // The port was taken between choosing and binding it: try another.
    if (attempt === 3) throw new Error(`WebKitWebDriver did not start: ${driver.stderr}`);
  }
}

// Starts the application under WebDriver with its page loaded. Pass `profile` to reuse the home
// folder of an earlier run; `args` are the command-line arguments of the application; `binary`
// replaces the executable the driver starts (a wrapper that starts the real one, say).
export async function launchApp({ profile, args = [], env, binary = executablePath() } = {}) {
  const display = await ensureDisplay();
  profile ??= await makeProfile();
  const started = Date.now();
  // The driver hands its own environment to the application it starts.
  const { driver, baseUrl } = await startDriver(await appEnvironment(profile, display.name, env));
  let session;
  try {
    session = await Session.create(
      baseUrl,
      { "webkitgtk:browserOptions": { binary, args } },
      { timeoutMs: 30000, origin: ORIGIN },
    );
  } catch (error) {
    await stopProcess(driver);
    // A build without automation never lets the driver in, so the session just times out.
    const hint = /no answer/.test(error.message)
      ? " (is it built with -DVORNIK_AUTOMATION=ON?)"
      : "";
    throw new Error(
      `${error.message}${hint}\n--- driver and application output ---\n${driver.stderr}`,
    );
  }
  const [pid] = await childrenOf(driver.child.pid);
  const app = new App(baseUrl, session.id, {
    driver,
    profile,
    pid,
    startupMs: Date.now() - started,
  });
  liveApps.add(app);
  await waitUntil(() => app.execute('return document.readyState === "complete"'), {
    what: "the page to load",
  });
  return app;
}

// Runs the executable without a driver until it exits (or `timeoutMs` passes, then it is ended)
// and reports how it ended and whether any window showed. `display: false` runs it with no DISPLAY;
// `stopOnWindow` ends it as soon as a window shows.
export async function runApp({
  args = [],
  profile,
  env,
  display = true,
  timeoutMs = 15000,
  stopOnWindow = false,
} = {}) {
  const binary = executablePath();
  const screen = display ? await ensureDisplay() : null;
  profile ??= await makeProfile();
  const started = Date.now();
  const app = startProcess(binary, args, { env: await appEnvironment(profile, screen?.name, env) });
  let windowSeen = false;
  let timedOut = false;
  let ended = null;
  app.exited.then((result) => (ended = result));
  while (!ended) {
    if (screen && !windowSeen) {
      windowSeen =
        (await xdotool("search", "--onlyvisible", "--pid", String(app.child.pid))) !== null;
    }
    if (windowSeen && stopOnWindow) break;
    if (Date.now() - started > timeoutMs) {
      timedOut = true;
      break;
    }
    await sleep(50);
  }
  const { code, signal } = ended ?? (await stopProcess(app));
  return {
    code,
    signal,
    stdout: app.stdout,
    stderr: app.stderr,
    windowSeen,
    timedOut,
    durationMs: Date.now() - started,
    profile,
  };
}

// A private X display (Xvfb) for one test file, and xdotool on that display.
import { runTool, startProcess, stopProcess, withTimeout } from "./processes.mjs";

export const SCREEN = { width: 1920, height: 1080 };

let current = null;

// Starts Xvfb once per test file; -displayfd lets the server pick a free display number itself,
// which avoids racing other users of the machine for one.
export async function ensureDisplay() {
  if (current) return current;
  const server = startProcess(
    "Xvfb",
    [
      "-displayfd",
      "3",
      "-screen",
      "0",
      `${SCREEN.width}x${SCREEN.height}x24`,
      "-nolisten",
      "tcp",
      "-noreset",
    ],
    { stdio: ["ignore", "ignore", "pipe", "pipe"], env: process.env },
  );
  const number = await withTimeout(
    new Promise((resolve, reject) => {
      let text = "";
      server.child.stdio[3].setEncoding("utf8").on("data", (chunk) => {
        text += chunk;
        if (text.includes("\n")) resolve(text.trim());
      });
      server.exited.then(() =>
        reject(new Error(`Xvfb ended before it was ready: ${server.stderr}`)),
      );
    }),
    10000,
    "Xvfb start",
  );
  current = { name: `:${number}`, server };
  return current;
}

export async function stopDisplay() {
  if (!current) return;
  const { server } = current;
  current = null;
  await stopProcess(server);
}

// Runs xdotool on the harness display; returns trimmed stdout, or null when it finds nothing.
export async function xdotool(...args) {
  const { name } = await ensureDisplay();
  const result = await runTool("xdotool", args, {
    env: { ...process.env, DISPLAY: name },
    timeoutMs: 15000,
  });
  if (result.code !== 0) return null;
  return result.stdout.trim();
}

// Ids of the visible windows whose title matches the regular expression `name`.
export async function findWindows(name) {
  const found = await xdotool("search", "--onlyvisible", "--name", name);
  return found ? found.split("\n") : [];
}

export async function windowTitle(id) {
  return xdotool("getwindowname", id);
}

export async function windowGeometry(id) {
  const text = (await xdotool("getwindowgeometry", "--shell", id)) ?? "";
  const value = (key) => Number(text.match(new RegExp(`^${key}=(-?\\d+)$`, "m"))?.[1]);
  return { x: value("X"), y: value("Y"), width: value("WIDTH"), height: value("HEIGHT") };
}

// The sizes of the icons a window offers the window manager (_NET_WM_ICON), in device pixels.
export async function windowIconSizes(id) {
  const { name } = await ensureDisplay();
  const result = await runTool("xprop", ["-id", id, "_NET_WM_ICON"], {
    env: { ...process.env, DISPLAY: name },
    timeoutMs: 15000,
  });
  return [...result.stdout.matchAll(/Icon \((\d+) x (\d+)\)/g)].map(([, width, height]) => ({
    width: Number(width),
    height: Number(height),
  }));
}

// A window's class (WM_CLASS): [instance name, class name], by which the desktop finds the
// window's desktop entry.
export async function windowClass(id) {
  const { name } = await ensureDisplay();
  const result = await runTool("xprop", ["-id", id, "WM_CLASS"], {
    env: { ...process.env, DISPLAY: name },
    timeoutMs: 15000,
  });
  return [...result.stdout.matchAll(/"([^"]*)"/g)].map(([, part]) => part);
}

// Child processes of the end-to-end harness: every one is tracked by its id and ended when the
// test file finishes, fails, or is interrupted, so no Xvfb, driver or application outlives a run.
import { execFile, spawn } from "node:child_process";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { readdir, readFile, readlink } from "node:fs/promises";

const tracked = new Set();

// With setpriv the kernel kills our children if this process dies without running any handler.
const deathSignal = existsSync("/usr/bin/setpriv")
  ? ["/usr/bin/setpriv", "--pdeathsig", "KILL", "--"]
  : [];

// Starts a program in a process group of its own (so its children can be ended with it) and
// tracks it. Piped stdout and stderr collect as text in `entry.stdout` and `entry.stderr`.
export function startProcess(command, args, { env, stdio = ["ignore", "pipe", "pipe"] } = {}) {
  const full = [...deathSignal, command, ...args];
  const child = spawn(full[0], full.slice(1), { env, stdio, detached: true });
  const entry = { child, stdout: "", stderr: "", exited: null };
  entry.exited = new Promise((resolve) => {
    child.once("error", (error) => resolve({ code: null, signal: null, error }));
    child.once("exit", (code, signal) => resolve({ code, signal }));
  }).then((result) => {
    tracked.delete(entry);
    return result;
  });
  child.stdout?.setEncoding("utf8").on("data", (text) => (entry.stdout += text));
  child.stderr?.setEncoding("utf8").on("data", (text) => (entry.stderr += text));
  tracked.add(entry);
  return entry;
}

function signalGroup(entry, signal) {
  if (!entry.child.pid) return;
  try {
    process.kill(-entry.child.pid, signal);
  } catch {
    // Already gone.
  }
}

// Ends a started process and everything in its group: TERM first, KILL after `graceMs`.
export async function stopProcess(entry, graceMs = 3000) {
  if (!tracked.has(entry)) return entry.exited;
  signalGroup(entry, "SIGTERM");
  const ended = await withTimeout(entry.exited, graceMs).catch(() => null);
  if (ended) return ended;
  signalGroup(entry, "SIGKILL");
  return entry.exited;
}

export async function stopAll() {
  await Promise.all([...tracked].map((entry) => stopProcess(entry)));
}

// Last resort when the test process is ending abruptly: no time to wait, so kill outright.
function killAllNow() {
  for (const entry of tracked) signalGroup(entry, "SIGKILL");
}
process.once("exit", killAllNow);
for (const [signal, code] of [
  ["SIGINT", 130],
  ["SIGTERM", 143],
  ["SIGHUP", 129],
]) {
  process.once(signal, () => {
    killAllNow();
    process.exit(code);
  });
}

export function withTimeout(promise, ms, what = "operation") {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} did not finish within ${ms} ms`)), ms);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Polls `probe` until it returns a truthy value and returns that value; throws after `timeoutMs`
// with the last error or value seen, so a failing wait says what it was waiting for.
export async function waitUntil(
  probe,
  { timeoutMs = 10000, intervalMs = 100, what = "condition" } = {},
) {
  const deadline = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      const value = await probe();
      if (value) return value;
      last = value;
    } catch (error) {
      last = error;
    }
    if (Date.now() >= deadline) {
      const detail = last instanceof Error ? last.message : JSON.stringify(last);
      throw new Error(`timed out after ${timeoutMs} ms waiting for ${what} (last: ${detail})`);
    }
    await sleep(intervalMs);
  }
}

// Runs a short helper program (xdotool, locale) with a time limit; a non-zero exit is a result,
// not an error, since tools like `xdotool search` use it to say "nothing found".
export function runTool(command, args, { env, timeoutMs = 10000 } = {}) {
  return new Promise((resolve, reject) => {
    execFile(
      command,
      args,
      { env, encoding: "utf8", timeout: timeoutMs },
      (error, stdout, stderr) => {
        if (error && typeof error.code !== "number") {
          reject(
            new Error(
              `${command} ${args.join(" ")}: ${error.killed ? `no answer within ${timeoutMs} ms` : error.message}`,
            ),
          );
          return;
        }
        resolve({ code: error ? error.code : 0, stdout, stderr });
      },
    );
  });
}

// A /proc file of NUL-separated texts (cmdline, environ) as a list.
export const nulSeparated = async (file) => (await readFile(file, "utf8")).split("\0").slice(0, -1);

// A running process (not a zombie) of `executable` started for the test home folder `home`,
// other than `exceptPid`; null when there is none.
export async function processOf(executable, home, exceptPid) {
  for (const entry of await readdir("/proc")) {
    const pid = Number(entry);
    if (!pid || pid === exceptPid) continue;
    try {
      if ((await readlink(`/proc/${pid}/exe`)) !== executable) continue;
      if (!(await nulSeparated(`/proc/${pid}/environ`)).includes(`HOME=${home}`)) continue;
      if (await hasEnded(pid)) continue;
      return pid;
    } catch {
      // Gone meanwhile, or not ours to read.
    }
  }
  return null;
}

// The arguments a process was started with, program first.
export const commandLineOf = (pid) => nulSeparated(`/proc/${pid}/cmdline`);

// Whether a process is gone or a zombie.
export async function hasEnded(pid) {
  try {
    const stat = await readFile(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2).startsWith("Z");
  } catch {
    return true;
  }
}

// A process's resident memory in bytes: now ("VmRSS") or at its peak so far ("VmHWM").
export async function residentBytes(pid, field = "VmRSS") {
  const status = await readFile(`/proc/${pid}/status`, "utf8");
  const kib = new RegExp(`^${field}:\\s+(\\d+) kB`, "m").exec(status);
  if (!kib) throw new Error(`no ${field} for process ${pid}`);
  return Number(kib[1]) * 1024;
}

// The peak resident memory of the application's process so far, in bytes, also shown among the
// test's diagnostics.
export async function peakResident(t, pid) {
  const peak = await residentBytes(pid, "VmHWM");
  t.diagnostic(`peak resident memory of the host: ${Math.round(peak / 2 ** 20)} MiB`);
  return peak;
}

// A process's name (cut to 15 characters) and the fields of /proc/<pid>/stat after it.
export function processStat(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  return {
    name: stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")")),
    fields: stat.slice(stat.lastIndexOf(")") + 2).split(" "),
  };
}

// The child of `parentPid` whose name starts with `prefix`.
function childOf(parentPid, prefix) {
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const { name, fields } = processStat(entry);
      if (Number(fields[1]) === parentPid && name.startsWith(prefix)) return Number(entry);
    } catch {
      // The process ended while we looked.
    }
  }
  throw new Error(`no ${prefix} process under ${parentPid}`);
}

// The web engine's web and network processes of an application.
export const webProcessOf = (appPid) => childOf(appPid, "WebKitWebProces");
export const networkProcessOf = (appPid) => childOf(appPid, "WebKitNetworkPr");

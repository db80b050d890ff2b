// What the benchmarks read of the application's processes from /proc: the web and network
// processes under the UI process, CPU time, and memory.
import { readFileSync, readdirSync } from "node:fs";

function statOf(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  return {
    name: stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")")),
    fields: stat.slice(stat.lastIndexOf(")") + 2).split(" "),
  };
}

// The child of `uiPid` whose name starts with `prefix` (names are cut to 15 characters).
function childOf(uiPid, prefix) {
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const { name, fields } = statOf(entry);
      if (Number(fields[1]) === uiPid && name.startsWith(prefix)) return Number(entry);
    } catch {
      // The process ended while we looked.
    }
  }
  throw new Error(`no ${prefix} process under ${uiPid}`);
}

export const webProcessOf = (uiPid) => childOf(uiPid, "WebKitWebProces");
export const networkProcessOf = (uiPid) => childOf(uiPid, "WebKitNetworkPr");

// CPU time (user + system) of a process in ms; 0 once it is gone.
const clockTicksPerSecond = 100;
export function cpuMs(pid) {
  try {
    const { fields } = statOf(pid);
    return ((Number(fields[11]) + Number(fields[12])) * 1000) / clockTicksPerSecond;
  } catch {
    return 0;
  }
}

// Memory of a process in KiB from smaps_rollup. Private is the memory only this process has
// written (heap, stacks, page canvases, caches; "Private_Dirty" plus what of it is swapped out):
// the clean pages of a library count as private only while no other process maps the same
// library, so they come and go with other WebKit programs on the machine and are left out.
// Shared is everything mapped by others too (clean and dirty: libraries, memory shared with
// the other processes of the application).
export function memoryKiB(pid) {
  const text = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
  const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, "m").exec(text)?.[1] ?? 0);
  return {
    private: field("Private_Dirty") + field("Swap"),
    privateClean: field("Private_Clean"),
    shared: field("Shared_Clean") + field("Shared_Dirty"),
  };
}

// What the benchmarks read of the application's processes from /proc: the web and network
// processes under the UI process, CPU time, and memory.
import { readFileSync } from "node:fs";
import { processStat } from "../tests/e2e/lib/processes.mjs";

export { networkProcessOf, webProcessOf } from "../tests/e2e/lib/processes.mjs";

// CPU time (user + system) of a process in ms; 0 once it is gone.
const clockTicksPerSecond = 100;
export function cpuMs(pid) {
  try {
    const { fields } = processStat(pid);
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

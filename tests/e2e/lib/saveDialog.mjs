// The system's save dialog, driven with xdotool on the harness display.
import { waitUntil } from "./processes.mjs";
import { xdotool } from "./display.mjs";

// A newly shown window with exactly this title (the display is the test file's own). Windows
// returned before are skipped: a closed dialog may still be mapped for a moment.
const seenWindows = new Set();
export async function dialogWindow(title = "Save File", timeoutMs = 60000) {
  const id = await waitUntil(
    async () => {
      const ids = (await xdotool("search", "--onlyvisible", "--name", `^${title}$`)) ?? "";
      return ids.split("\n").find((candidate) => candidate && !seenWindows.has(candidate));
    },
    { timeoutMs, what: `a new window titled "${title}"` },
  );
  seenWindows.add(id);
  return id;
}

// Focuses the window, then sends each step: a key name, or { type: text } to type the text.
export async function keys(window, ...sequence) {
  await xdotool("windowfocus", "--sync", window);
  for (const step of sequence) {
    if (step.type) await xdotool("type", "--delay", "20", step.type);
    else await xdotool("key", "--clearmodifiers", step);
  }
}

// The name field starts with the proposed name's stem selected: replace all of it.
export const typePath = (window, path) => keys(window, "ctrl+a", { type: path }, "Return");

// Keeps the proposed name and saves it into `folder` (typing a folder that ends in "/" would
// open it instead of answering).
export const keepNameIn = (window, folder) =>
  keys(window, "Home", { type: `${folder.replace(/\/$/, "")}/` }, "Return");

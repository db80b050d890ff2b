// The real GTK save dialog, driven with xdotool: find a newly shown dialog window, press keys in
// it, and answer it with a typed path (the path is then admitted for writing).
import { xdotool } from "./display.mjs";
import { waitUntil } from "./processes.mjs";

export const SAVE_ARGS = {
  options: {
    defaultPath: "001_Demo_Candidate.pdf",
    filters: [{ name: "PDF", extensions: ["pdf"] }],
  },
};

// A newly shown window with exactly this title (the display is this test file's own). Windows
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

// Focuses the window and sends each step: a key name, or { type: text }.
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

// Asks for the save dialog from the page, answers it with `path` (a new file, so no question
// to replace it comes) and waits for the page's answer: { ok, text }.
export async function choosePath(app, path, args = SAVE_ARGS) {
  const answer = await app.startCommand("plugin:dialog|save", args);
  await typePath(await dialogWindow("Save File"), path);
  return answer();
}

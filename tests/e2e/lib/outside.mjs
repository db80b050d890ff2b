// Input that reaches the window from outside the page's own keyboard: another application's
// drags and clipboard (the test build's vornik-e2e-other-app) and the X pointer, through xdotool.
import { existsSync } from "node:fs";
import { dirname, join } from "node:path";
import { executablePath } from "./app.mjs";
import { ensureDisplay, xdotool } from "./display.mjs";
import { startProcess, stopProcess, waitUntil } from "./processes.mjs";

// Over the double-click time of GTK and WebKit (400 ms by default): a press that comes sooner
// after the last click counts as a further click instead of starting a drag.
export const CLICK_SETTLE_MS = 600;

// The screen point at the middle of the first element matching `selector` (or of the element
// the script expression `pick` gives), in X screen pixels.
export async function screenPoint(app, selector, pick = "document.querySelector(arguments[0])") {
  return app.execute(
    `const element = ${pick};
     const box = element.getBoundingClientRect();
     return { x: Math.round(screenX + box.left + box.width / 2),
              y: Math.round(screenY + box.top + box.height / 2) };`,
    selector,
  );
}

// Presses the first button at `from` and moves to `to` in small steps, in one run of xdotool.
async function pressAndMove(from, to, steps) {
  const moves = [];
  for (let step = 1; step <= steps; step += 1) {
    const x = Math.round(from.x + ((to.x - from.x) * step) / steps);
    const y = Math.round(from.y + ((to.y - from.y) * step) / steps);
    moves.push("mousemove", String(x), String(y), "sleep", "0.02");
  }
  await xdotool("mousemove", String(from.x), String(from.y), "mousedown", "1", ...moves);
}

// Keeps the pointer (and the button) where it is, stirring it by a pixel, until `probe` holds.
// A web view takes in a drag only after it has read the dragged data, and then only at the
// pointer's next move: a pointer that holds still may never be answered. A hand never does.
async function stirUntil(point, probe, what) {
  let stir = 0;
  await waitUntil(
    async () => {
      if (await probe()) return true;
      stir = 1 - stir;
      await xdotool("mousemove", String(point.x + stir), String(point.y));
      return false;
    },
    { what },
  );
}

// Presses the first button at `from`, moves to `to` in small steps and releases it there; given
// `seen` (a probe), only once it holds, for a drop that must have reached the page.
export async function dragPointer(from, to, steps = 10, seen = null) {
  await pressAndMove(from, to, steps);
  if (seen) await stirUntil(to, seen, "the drag to reach the page");
  await xdotool("mouseup", "1");
}

// Starts the other application: "uri" or "text" shows its window at the screen's top left with
// a label that drags `value`; "clipboard" makes it own the clipboard and the primary selection.
// Resolves once it is ready, with { labelPoint, dragEnded(), stop() }.
export async function startOtherApp(mode, value) {
  const program = join(dirname(executablePath()), "vornik-e2e-other-app");
  if (!existsSync(program)) throw new Error(`no ${program}: build with -DVORNIK_AUTOMATION=ON`);
  const { name } = await ensureDisplay();
  const other = startProcess(program, [mode, value], { env: { ...process.env, DISPLAY: name } });
  let ended = false;
  other.exited.then(() => (ended = true));
  await waitUntil(
    () => {
      if (ended) throw new Error(`the other application ended: ${other.stderr}`);
      return other.stdout.includes("ready");
    },
    { what: "the other application" },
  );
  let dragsSeen = 0;
  const dragsEnded = () => other.stdout.match(/^drag-end$/gm)?.length ?? 0;
  const takenActions = () => other.stdout.match(/^drag-action [1-9]\d*$/gm)?.length ?? 0;
  // The middle of its label, inside its 200 x 120 window.
  const labelPoint = { x: 100, y: 60 };
  return {
    labelPoint,
    // Drags its label to `point` and lets go once the window there has said that it takes the
    // drop, for a drop that must land (see dragPointer for one that is refused).
    dropOnto: async (point, steps = 10) => {
      const before = takenActions();
      await pressAndMove(labelPoint, point, steps);
      await stirUntil(point, () => takenActions() > before, "the window taking the drop");
      await xdotool("mouseup", "1");
    },
    // Waits for the end of the next drag, which comes once the window it was dropped on has
    // answered the drop.
    nextDragEnd: async () => {
      await waitUntil(() => dragsEnded() > dragsSeen, { what: "the end of the drag" });
      dragsSeen += 1;
    },
    output: () => other.stdout,
    stop: () => stopProcess(other),
  };
}

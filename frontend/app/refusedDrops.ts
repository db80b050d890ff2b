/**
 * Nothing dragged onto the window lands anywhere: a drop would put text into the typing box
 * that was never typed, and a file dropped beside it would take the window to that file.
 * Cancelling "dragover" tells the web view that the page handles the drag itself, so it does
 * not load a dropped file; answering with the effect "none" lets the source know that nothing
 * was taken, so a source that moves its text keeps it. Cancelling "drop" keeps it out of
 * editable elements.
 */
export function refuseDrops(target: Pick<Document, "addEventListener" | "removeEventListener">) {
  const refuse = (event: DragEvent) => {
    event.preventDefault();
    if (event.dataTransfer) event.dataTransfer.dropEffect = "none";
  };
  const kinds = ["dragenter", "dragover", "drop"] as const;
  for (const kind of kinds) target.addEventListener(kind, refuse, true);
  return () => {
    for (const kind of kinds) target.removeEventListener(kind, refuse, true);
  };
}

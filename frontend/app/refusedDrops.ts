import { fileDropTargetAttribute } from "@/components/fileDropTarget";

// An enabled file chooser that marked itself as a drop target.
const fileChooserTarget = `input[type="file"][${fileDropTargetAttribute}]:enabled`;

// Whether a drag may carry files: "Files" is the standard name; WebKitGTK names files dragged
// from another program only as a URI list, and reads nothing of it before the drop.
function mayCarryFiles(transfer: DataTransfer) {
  const types = Array.from(transfer.types);
  return types.includes("Files") || types.includes("text/uri-list");
}

// At the drop the list can be read. The web view withholds the addresses of files from the page
// (the list reads empty), so an address that shows is one the web view would open as a page,
// another site or one of the application's own: such a drop is refused like any other.
function holdsOnlyFiles(transfer: DataTransfer) {
  return transfer
    .getData("text/uri-list")
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter((line) => line !== "" && !line.startsWith("#"))
    .every((uri) => /^file:/i.test(uri));
}

/**
 * The one drop that is let through: files onto a file chooser that carries `fileDropTarget`. The
 * web view hands dropped files to a file chooser, which then changes as after a choice in the
 * file dialog, only when the page leaves the drop alone: from a cancelled drop it hands nothing.
 */
function isFileDropOnChooser(event: DragEvent) {
  const { target, dataTransfer } = event;
  if (!dataTransfer || !(target instanceof Element) || !target.matches(fileChooserTarget)) {
    return false;
  }
  return mayCarryFiles(dataTransfer) && (event.type !== "drop" || holdsOnlyFiles(dataTransfer));
}

/**
 * Nothing dragged onto the window lands anywhere: a drop would put text into the typing box
 * that was never typed, and a file dropped beside it would take the window to that file.
 * Cancelling "dragover" tells the web view that the page handles the drag itself, so it does
 * not load a dropped file; answering with the effect "none" lets the source know that nothing
 * was taken, so a source that moves its text keeps it. Cancelling "drop" keeps it out of
 * editable elements. The one exception is a file chooser marked to take dropped files.
 */
export function refuseDrops(target: Pick<Document, "addEventListener" | "removeEventListener">) {
  const refuse = (event: DragEvent) => {
    if (isFileDropOnChooser(event)) return;
    event.preventDefault();
    if (event.dataTransfer) event.dataTransfer.dropEffect = "none";
  };
  const kinds = ["dragenter", "dragover", "drop"] as const;
  for (const kind of kinds) target.addEventListener(kind, refuse, true);
  return () => {
    for (const kind of kinds) target.removeEventListener(kind, refuse, true);
  };
}

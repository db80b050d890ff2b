/**
 * The mark of the one place where the window takes a drop: a file chooser that carries it takes
 * files dropped on it as if they had been chosen in the file dialog. Every other drop is refused
 * (app/refusedDrops.ts).
 */
export const fileDropTargetAttribute = "data-file-drop-target";

/** Spread onto an `<input type="file">` to let it take dropped files. */
export const fileDropTarget = { [fileDropTargetAttribute]: "" };

// Files the user places: the host's save dialog picks the path, the host's file service writes.
import { invoke } from "@/host/bridge";

export interface FileFilter {
  name: string;
  extensions: string[];
}

/** Asks where to save; resolves with the chosen path, or null when the dialog was cancelled. */
export async function askSavePath(
  defaultName: string,
  filter?: FileFilter,
): Promise<string | null> {
  const path = await invoke<string | null>("plugin:dialog|save", {
    options: { defaultPath: defaultName, ...(filter ? { filters: [filter] } : {}) },
  });
  return typeof path === "string" ? path : null;
}

/** Writes the bytes to a path the user chose, replacing what was there. */
export async function writeFileBytes(path: string, bytes: Uint8Array): Promise<void> {
  await invoke("plugin:fs|write_file", bytes, {
    headers: {
      path: encodeURIComponent(path),
      // The write options as JSON text; there are none, and the service reads this as none.
      options: "undefined",
    },
  });
}

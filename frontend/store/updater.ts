// The host's updater: looking for a newer version, installing it, starting the new version.
import { invoke } from "@/host/bridge";
import { Channel } from "@/host/channel";

/** What "plugin:updater|check" answers when a newer version exists. */
export interface UpdateRecord {
  /** The host's handle on the update, passed back for the download. */
  rid: number;
  currentVersion: string;
  version: string;
  date?: string | null;
  body?: string | null;
  rawJson?: unknown;
  /** Why the last installation of this version failed, as the host recorded it then. */
  installError?: string | null;
}

/** Messages on the progress channel of "plugin:updater|download_and_install". */
export type DownloadEvent =
  | { event: "Started"; data: { contentLength: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

/** Resolves with the newer version's record, or null when this one is the newest. */
export async function checkForUpdate(timeoutMs: number): Promise<UpdateRecord | null> {
  const answer = await invoke<UpdateRecord | null>("plugin:updater|check", { timeout: timeoutMs });
  return answer ?? null;
}

/** Downloads and installs the update, handing each progress message to `onEvent` as it comes. */
export async function downloadAndInstall(
  rid: number,
  onEvent: (message: DownloadEvent) => void,
): Promise<void> {
  await invoke("plugin:updater|download_and_install", { onEvent: new Channel(onEvent), rid });
}

/** Ends this process and starts the installed version. */
export async function restartApp(): Promise<void> {
  await invoke("plugin:process|restart");
}

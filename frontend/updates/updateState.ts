import type { DownloadEvent, UpdateRecord } from "@/store";

export type { DownloadEvent, UpdateRecord };

export type UpdateStatus =
  "idle" | "checking" | "available" | "none" | "downloading" | "installing" | "error";

export interface UpdateState {
  status: UpdateStatus;
  /** The running version; null until read, and for good when reading failed. */
  currentVersion: string | null;
  newVersion: string | null;
  notes: string | null;
  /** Whole percent; null when the download came without a size. */
  progress: number | null;
  error: string | null;
}

export const initialUpdateState: UpdateState = {
  status: "idle",
  currentVersion: null,
  newVersion: null,
  notes: null,
  progress: null,
  error: null,
};

/** An update is in hand from the moment a check finds it until it is gone or installed. */
export function isUpdateInHand(status: UpdateStatus): boolean {
  return status === "available" || status === "downloading" || status === "installing";
}

export function isInstalling(status: UpdateStatus): boolean {
  return status === "downloading" || status === "installing";
}

/** Whole percent of `received` out of `expected` bytes, halves rounded up, never above 100. */
export function downloadPercent(received: number, expected: number): number {
  return Math.min(100, Math.round((received / expected) * 100));
}

export const firstCheckDelayMs = 5_000;
export const checkIntervalMs = 360 * 60 * 1_000;
export const checkTimeoutMs = 20_000;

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

/**
 * Whole percent of `received` out of `expected` (> 0) bytes, halves rounded up, never above 100.
 * Worked out in whole numbers: received / expected × 100 is rarely exact in binary, so a half
 * such as 145 of 1,000 (14.5) came out as 14.4999… and was rounded down. For byte counts,
 * percent + ½ rounded down is (200 × received + expected) div (2 × expected), taken in BigInt
 * so that no size loses precision.
 */
export function downloadPercent(received: number, expected: number): number {
  if (received >= expected) return 100;
  if (!Number.isSafeInteger(received) || !Number.isSafeInteger(expected)) {
    return Math.floor((received * 100) / expected + 0.5);
  }
  const whole = BigInt(expected);
  return Number((200n * BigInt(received) + whole) / (2n * whole));
}

export const firstCheckDelayMs = 5_000;
export const checkIntervalMs = 360 * 60 * 1_000;
export const checkTimeoutMs = 20_000;

import { clsx, type ClassValue } from "clsx";
import { twMerge } from "tailwind-merge";

/**
 * Joins class values, dropping empty ones, and lets a later utility class replace an earlier
 * one that sets the same property under the same state and breakpoint. Components pass their
 * own classes first and the caller's last, so the caller wins.
 */
export function classNames(...values: ClassValue[]): string {
  return twMerge(clsx(values));
}

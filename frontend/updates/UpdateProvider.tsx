import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useMemo,
  useRef,
  useState,
  type ReactNode,
} from "react";
import {
  checkForUpdate,
  downloadAndInstall,
  errorMessage,
  readAppVersion,
  restartApp,
  type DownloadEvent,
  type UpdateRecord,
} from "@/store";
import {
  checkIntervalMs,
  checkTimeoutMs,
  downloadPercent,
  firstCheckDelayMs,
  initialUpdateState,
  type UpdateState,
} from "./updateState";

export interface UpdateContextValue extends UpdateState {
  /** Looks for a newer version; dropped while a check or an installation runs. */
  checkNow: () => Promise<void>;
  /** Downloads and installs the update in hand; does nothing without one or while busy. */
  install: () => Promise<void>;
}

/** Exported for tests that need the dialog in a fixed state. */
export const UpdateContext = createContext<UpdateContextValue | null>(null);

// A size the host could not read arrives as null; anything that is not a positive byte count
// is treated the same way, so the bar pulses instead of dividing by it.
function expectedSize(data: unknown): number {
  const length = (data as { contentLength?: unknown } | undefined)?.contentLength;
  return typeof length === "number" && Number.isFinite(length) && length > 0 ? length : 0;
}

const installFailure = (reason: string) => "The update could not be installed: " + reason;

function chunkSize(data: unknown): number {
  const length = (data as { chunkLength?: unknown } | undefined)?.chunkLength;
  return typeof length === "number" && Number.isFinite(length) && length > 0 ? length : 0;
}

/**
 * The update state of the ready application: the version it runs, the timers that look for a
 * newer one 5 seconds after start and every six hours from then, and the installation.
 */
export function UpdateProvider({ children }: { children?: ReactNode }) {
  const [state, setState] = useState<UpdateState>(initialUpdateState);
  // Outside the drawn state: two calls in the same moment must see each other at once.
  const busy = useRef(false);
  const record = useRef<UpdateRecord | null>(null);

  const checkNow = useCallback(async () => {
    if (busy.current) return;
    busy.current = true;
    setState((current) => ({ ...current, status: "checking", error: null }));
    try {
      const found = await checkForUpdate(checkTimeoutMs);
      record.current = found;
      // An update whose installation failed last time is offered with that failure, so the
      // dialog shows it and waits for "Try again" instead of starting over unasked.
      const failedBefore = found?.installError;
      setState((current) => ({
        ...current,
        status: found ? "available" : "none",
        newVersion: found ? found.version : null,
        notes: found ? (found.body ?? null) : null,
        error: failedBefore ? installFailure(failedBefore) : null,
      }));
    } catch (failure) {
      setState((current) => ({
        ...current,
        status: "error",
        error: "Could not check for updates: " + errorMessage(failure),
      }));
    } finally {
      busy.current = false;
    }
  }, []);

  const install = useCallback(async () => {
    const update = record.current;
    if (!update || busy.current) return;
    busy.current = true;
    setState((current) => ({ ...current, status: "downloading", progress: 0, error: null }));
    let expected = 0;
    let received = 0;
    // Events that straggle in after the command has answered must not move a failed run's
    // state back to "installing", where the dialog could no longer be closed.
    let settled = false;
    const onEvent = (message: DownloadEvent) => {
      if (settled) return;
      if (message.event === "Started") {
        expected = expectedSize(message.data);
        setState((current) => ({ ...current, progress: expected !== 0 ? 0 : null }));
      } else if (message.event === "Progress") {
        received += chunkSize(message.data);
        if (expected !== 0) {
          const progress = downloadPercent(received, expected);
          setState((current) => ({ ...current, progress }));
        }
      } else if (message.event === "Finished") {
        setState((current) => ({ ...current, status: "installing" }));
      }
    };
    try {
      try {
        await downloadAndInstall(update.rid, onEvent);
      } finally {
        settled = true;
      }
      await restartApp();
    } catch (failure) {
      setState((current) => ({
        ...current,
        status: "available",
        error: installFailure(errorMessage(failure)),
      }));
    } finally {
      busy.current = false;
    }
  }, []);

  useEffect(() => {
    let live = true;
    readAppVersion().then(
      (version) => {
        if (live && typeof version === "string") {
          setState((current) => ({ ...current, currentVersion: version }));
        }
      },
      () => {
        // Without a version the dialog shows "?" and the banner leaves the bracket out.
      },
    );
    return () => {
      live = false;
    };
  }, []);

  useEffect(() => {
    // Both from this moment: the repeat does not wait for the first check.
    const first = setTimeout(() => void checkNow(), firstCheckDelayMs);
    const repeat = setInterval(() => void checkNow(), checkIntervalMs);
    return () => {
      clearTimeout(first);
      clearInterval(repeat);
    };
  }, [checkNow]);

  const value = useMemo(() => ({ ...state, checkNow, install }), [state, checkNow, install]);
  return <UpdateContext.Provider value={value}>{children}</UpdateContext.Provider>;
}

export function useUpdate(): UpdateContextValue {
  const value = useContext(UpdateContext);
  if (!value) throw new Error("useUpdate must be used inside UpdateProvider");
  return value;
}

import { act, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBridge as bridge } from "@/host/__mocks__/bridge";
import { deferred, FakeUpdateHost, updateRecord } from "@/testing/fakeUpdateHost";
import { UpdateDialog } from "./UpdateDialog";
import {
  UpdateContext,
  UpdateProvider,
  useUpdate,
  type UpdateContextValue,
} from "./UpdateProvider";
import type { UpdateStatus } from "./updateState";

vi.mock("@/host/bridge");

// A modal dialog turns off pointer input on the page behind it; the tests press there anyway.
const user = () => userEvent.setup({ pointerEventsCheck: 0 });

const footerButtons = () =>
  within(document.querySelector<HTMLElement>('[data-slot="dialog-footer"]')!)
    .queryAllByRole("button")
    .map((button) => button.textContent);

// Escape, a press on the page behind and the dialog's own close control.
async function requestClose(u: ReturnType<typeof user>) {
  await u.keyboard("{Escape}");
  await u.click(screen.getByText("Page behind"));
  await u.click(screen.getByRole("button", { name: "Close" }));
}

interface Row {
  status: UpdateStatus;
  error?: string;
  progress?: number | null;
  buttons: string[];
  closes: boolean;
  /** The text under the progress bar, when the bar shows. */
  progressText: string | null;
  barWidth?: string;
  installsOnOpen?: boolean;
}

const failure = "The update could not be installed: signature verification failed";

describe("UpdateDialog by state", () => {
  it.each<[string, Row]>([
    [
      "available",
      {
        status: "available",
        buttons: ["Later"],
        closes: true,
        progressText: null,
        installsOnOpen: true,
      },
    ],
    [
      "available after a failed installation",
      {
        status: "available",
        error: failure,
        buttons: ["Later", "Try again"],
        closes: true,
        progressText: null,
      },
    ],
    [
      "downloading with a size",
      {
        status: "downloading",
        progress: 40,
        buttons: [],
        closes: false,
        progressText: "Downloading 40%",
        barWidth: "40%",
      },
    ],
    [
      "downloading without a size",
      {
        status: "downloading",
        progress: null,
        buttons: [],
        closes: false,
        progressText: "Downloading…",
      },
    ],
    [
      "installing",
      {
        status: "installing",
        progress: 100,
        buttons: [],
        closes: false,
        progressText: "Installing… the app will close and reopen.",
        barWidth: "100%",
      },
    ],
    ["checking", { status: "checking", buttons: ["Later"], closes: true, progressText: null }],
    ["none", { status: "none", buttons: ["Later"], closes: true, progressText: null }],
    ["idle", { status: "idle", buttons: ["Later"], closes: true, progressText: null }],
    [
      "a failed check",
      {
        status: "error",
        error: "Could not check for updates: offline",
        buttons: ["Later", "Try again"],
        closes: true,
        progressText: null,
      },
    ],
  ])("%s", async (_name, row) => {
    const install = vi.fn(async () => {});
    const onOpenChange = vi.fn();
    const value: UpdateContextValue = {
      status: row.status,
      currentVersion: "0.2.0",
      newVersion: "0.2.1",
      notes: null,
      progress: row.progress ?? null,
      error: row.error ?? null,
      checkNow: vi.fn(async () => {}),
      install,
    };
    const u = user();
    render(
      <UpdateContext.Provider value={value}>
        <p>Page behind</p>
        <UpdateDialog open onOpenChange={onOpenChange} />
      </UpdateContext.Provider>,
    );

    const dialog = screen.getByRole("dialog", { name: "Update to version 0.2.1" });
    expect(
      within(dialog).getByText(
        "Installed: 0.2.0. The app restarts by itself when the update is installed.",
      ),
    ).toBeTruthy();
    expect(install).toHaveBeenCalledTimes(row.installsOnOpen ? 1 : 0);
    expect(footerButtons()).toEqual(row.buttons);
    expect(within(dialog).queryByRole("alert")?.textContent ?? null).toBe(row.error ?? null);

    const bar = screen.queryByTestId("progress-bar");
    expect(bar === null).toBe(row.progressText === null);
    if (bar) {
      expect(bar.parentElement!.nextElementSibling!.textContent).toBe(row.progressText);
      expect(bar.style.width).toBe(row.barWidth ?? "");
    }

    await requestClose(u);
    expect(onOpenChange.mock.calls).toEqual(row.closes ? [[false], [false], [false]] : []);
    if (row.buttons.includes("Later")) {
      await u.click(screen.getByRole("button", { name: "Later" }));
      expect(onOpenChange).toHaveBeenLastCalledWith(false);
    }
    if (row.buttons.includes("Try again")) {
      await u.click(screen.getByRole("button", { name: "Try again" }));
      expect(install).toHaveBeenCalledTimes(1);
    }
  });
});

describe("UpdateDialog with the update service", () => {
  let host: FakeUpdateHost;

  beforeEach(() => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    host = new FakeUpdateHost();
    bridge.invoke = host.invoke;
  });
  afterEach(() => vi.useRealTimers());

  function Screen() {
    const [open, setOpen] = useState(false);
    const { status } = useUpdate();
    return (
      <>
        <p>Page behind</p>
        <p>{`status ${status}`}</p>
        <button type="button" onClick={() => setOpen(true)}>
          open dialog
        </button>
        <UpdateDialog open={open} onOpenChange={setOpen} />
      </>
    );
  }

  async function withUpdate(notes: string | null = null, installError: string | null = null) {
    host.once("plugin:updater|check", () => ({ ...updateRecord("0.2.1", 4, notes), installError }));
    render(
      <UpdateProvider>
        <Screen />
      </UpdateProvider>,
    );
    await act(() => vi.advanceTimersByTimeAsync(5_000));
    screen.getByText("status available");
  }

  it("starts the download on opening, once, and cannot be closed while it runs", async () => {
    const answer = deferred();
    host.once("plugin:updater|download_and_install", () => answer.promise);
    const u = user();
    await withUpdate("Line one\n\n   Line   two");
    await u.click(screen.getByRole("button", { name: "open dialog" }));
    expect(host.callsNamed("plugin:updater|download_and_install")).toHaveLength(1);
    screen.getByText("status downloading");
    const notes = screen.getByTestId("release-notes");
    expect(notes.textContent).toBe("Line one\n\n   Line   two");

    await requestClose(u);
    expect(screen.getByRole("dialog")).toBeTruthy();

    act(() =>
      host.emit({ event: "Started", data: { contentLength: null } }, { event: "Finished" }),
    );
    expect(screen.getByText("Installing… the app will close and reopen.")).toBeTruthy();
    await act(async () => answer.reject("the installer could not be started"));
    expect(screen.getByRole("alert").textContent).toBe(
      "The update could not be installed: the installer could not be started",
    );
    expect(host.callsNamed("plugin:updater|download_and_install")).toHaveLength(1);
  });

  it("reopening after a failure shows the error and waits for Try again", async () => {
    host.once("plugin:updater|download_and_install", () => Promise.reject("offline"));
    const u = user();
    await withUpdate();
    await u.click(screen.getByRole("button", { name: "open dialog" }));
    await screen.findByRole("button", { name: "Try again" });
    await u.click(screen.getByRole("button", { name: "Later" }));
    expect(screen.queryByRole("dialog")).toBeNull();

    await u.click(screen.getByRole("button", { name: "open dialog" }));
    expect(screen.getByRole("alert").textContent).toBe(
      "The update could not be installed: offline",
    );
    expect(host.callsNamed("plugin:updater|download_and_install")).toHaveLength(1);

    host.once("plugin:updater|download_and_install", () => new Promise(() => {}));
    await u.click(screen.getByRole("button", { name: "Try again" }));
    expect(host.callsNamed("plugin:updater|download_and_install")).toHaveLength(2);
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByText("Downloading 0%")).toBeTruthy();
  });

  it("an installation that failed after the app last ended is shown, not started again", async () => {
    const u = user();
    await withUpdate(null, "Error executing command as another user: Request dismissed");
    await u.click(screen.getByRole("button", { name: "open dialog" }));
    expect(screen.getByRole("alert").textContent).toBe(
      "The update could not be installed: Error executing command as another user: Request dismissed",
    );
    expect(host.callsNamed("plugin:updater|download_and_install")).toHaveLength(0);

    host.once("plugin:updater|download_and_install", () => new Promise(() => {}));
    await u.click(screen.getByRole("button", { name: "Try again" }));
    expect(host.callsNamed("plugin:updater|download_and_install")).toHaveLength(1);
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("shows ? while the installed version is unknown", async () => {
    host.always("plugin:app|version", () => Promise.reject("no version"));
    host.once("plugin:updater|download_and_install", () => new Promise(() => {}));
    const u = user();
    await withUpdate();
    await u.click(screen.getByRole("button", { name: "open dialog" }));
    expect(
      screen.getByText("Installed: ?. The app restarts by itself when the update is installed."),
    ).toBeTruthy();
  });
});

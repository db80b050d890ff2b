import { act, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBridge as bridge } from "@/host/__mocks__/bridge";
import { deferred, FakeUpdateHost, updateRecord } from "@/testing/fakeUpdateHost";
import { UpdateProvider, useUpdate, type UpdateContextValue } from "./UpdateProvider";

vi.mock("@/host/bridge");

const fiveSeconds = 5_000;
const sixHours = 21_600_000;
const check = "plugin:updater|check";
const download = "plugin:updater|download_and_install";
const restart = "plugin:process|restart";

let host: FakeUpdateHost;
let update: UpdateContextValue;

function Probe() {
  update = useUpdate();
  return null;
}

function start() {
  return render(
    <UpdateProvider>
      <Probe />
    </UpdateProvider>,
  );
}

// Moves the clock in one step and lets every answer that became due settle.
const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const settle = () => act(() => vi.advanceTimersByTimeAsync(0));
// Starts an operation and leaves it running, so the test can look at it half-way.
const begin = (operation: () => Promise<void>) =>
  act(() => {
    void operation();
  });
const shown = () => {
  const { status, currentVersion, newVersion, notes, progress, error } = update;
  return { status, currentVersion, newVersion, notes, progress, error };
};

beforeEach(() => {
  vi.useFakeTimers();
  host = new FakeUpdateHost();
  bridge.invoke = host.invoke;
});

afterEach(() => vi.useRealTimers());

describe("UpdateProvider timers", () => {
  it("reads the version at once and checks first at 5,000 ms, not before", async () => {
    start();
    await settle();
    expect(shown()).toMatchObject({ status: "idle", currentVersion: "0.2.0" });

    await advance(fiveSeconds - 1);
    expect(host.callsNamed(check)).toEqual([]);
    await advance(1);
    expect(host.callsNamed(check)).toEqual([{ timeout: 20000 }]);
    expect(shown().status).toBe("none");
  });

  it("repeats every six hours counted from the start, and stops when the provider goes", async () => {
    const view = start();
    await advance(sixHours);
    expect(host.callsNamed(check)).toHaveLength(2);
    await advance(sixHours);
    expect(host.callsNamed(check)).toHaveLength(3);

    view.unmount();
    await advance(3 * sixHours);
    expect(host.callsNamed(check)).toHaveLength(3);
  });

  it("drops a tick that meets a running check instead of queueing it", async () => {
    const slow = deferred();
    host.once(check, () => slow.promise);
    start();
    await advance(fiveSeconds);
    expect(shown().status).toBe("checking");

    await advance(sixHours);
    await act(() => update.checkNow());
    expect(host.callsNamed(check)).toHaveLength(1);

    slow.resolve(null);
    await settle();
    expect(shown().status).toBe("none");
    await act(() => update.checkNow());
    expect(host.callsNamed(check)).toHaveLength(2);
  });

  it("leaves the version unknown when reading it fails", async () => {
    host.always("plugin:app|version", () => Promise.reject("no version"));
    start();
    await advance(fiveSeconds);
    expect(shown()).toMatchObject({ status: "none", currentVersion: null, error: null });
  });
});

describe("UpdateProvider check", () => {
  it.each([
    [
      "no newer version",
      () => null,
      { status: "none", newVersion: null, notes: null, error: null },
    ],
    [
      "a newer version",
      () => updateRecord("0.2.1", 7, "Faster start.\nFixes."),
      { status: "available", newVersion: "0.2.1", notes: "Faster start.\nFixes.", error: null },
    ],
    [
      "a newer version whose installation failed when the app last ran",
      () => ({ ...updateRecord("0.2.1", 7), installError: "E: dpkg was interrupted" }),
      {
        status: "available",
        newVersion: "0.2.1",
        error: "The update could not be installed: E: dpkg was interrupted",
      },
    ],
    [
      "a failure",
      () => Promise.reject("Could not fetch a valid release JSON from the remote"),
      {
        status: "error",
        newVersion: null,
        error: "Could not check for updates: Could not fetch a valid release JSON from the remote",
      },
    ],
  ])("shows %s", async (_name, answer, expected) => {
    host.once(check, answer);
    start();
    await advance(fiveSeconds);
    expect(shown()).toMatchObject(expected);
  });

  it("replaces the record with a later check's and keeps it through a failed check", async () => {
    host.once(check, () => updateRecord("0.2.1", 1));
    host.once(check, () => updateRecord("0.3.0", 2, "New paper format."));
    host.once(check, () => Promise.reject("timed out"));
    host.always(download, () => Promise.reject("offline"));
    start();
    await advance(fiveSeconds);
    await act(() => update.checkNow());
    expect(shown()).toMatchObject({ status: "available", newVersion: "0.3.0" });

    await act(() => update.checkNow());
    expect(shown()).toMatchObject({
      status: "error",
      newVersion: "0.3.0",
      notes: "New paper format.",
      error: "Could not check for updates: timed out",
    });
    await act(() => update.install());
    expect(host.callsNamed(download)).toEqual([{ onEvent: host.channel, rid: 2 }]);
  });

  it("a null answer forgets the record, so install does nothing", async () => {
    host.once(check, () => updateRecord("0.2.1", 1));
    start();
    await advance(fiveSeconds);
    await act(() => update.checkNow());
    expect(shown()).toMatchObject({ status: "none", newVersion: null, notes: null });
    await act(() => update.install());
    expect(host.callsNamed(download)).toEqual([]);
  });
});

describe("UpdateProvider install", () => {
  async function withUpdate() {
    host.once(check, () => updateRecord("0.2.1", 9));
    start();
    await advance(fiveSeconds);
    expect(shown().status).toBe("available");
  }

  it("counts 33, 67 and 100 percent from pieces of 333, 333 and 334 of 1,000 bytes", async () => {
    const answer = deferred();
    host.once(download, () => answer.promise);
    await withUpdate();
    begin(update.install);
    await settle();
    expect(shown()).toMatchObject({ status: "downloading", progress: 0 });
    expect(host.callsNamed(download)).toEqual([{ onEvent: host.channel, rid: 9 }]);

    const seen: Array<number | null> = [];
    act(() => host.emit({ event: "Started", data: { contentLength: 1000 } }));
    for (const chunkLength of [333, 333, 334]) {
      act(() => host.emit({ event: "Progress", data: { chunkLength } }));
      seen.push(update.progress);
    }
    expect(seen).toEqual([33, 67, 100]);
    act(() => host.emit({ event: "Finished" }));
    expect(shown().status).toBe("installing");
    expect(host.callsNamed(restart)).toEqual([]);

    // The restart is asked for only once the command has answered.
    answer.resolve(null);
    await settle();
    expect(host.callsNamed(restart)).toEqual([undefined]);
  });

  it("delivers events in their order however they arrive, capped at 100", async () => {
    host.once(download, () => new Promise(() => {}));
    await withUpdate();
    begin(update.install);
    await settle();
    act(() =>
      host.channel!.receive([
        { index: 1, message: { event: "Progress", data: { chunkLength: 600 } } },
        { index: 2, message: { event: "Progress", data: { chunkLength: 600 } } },
        { index: 0, message: { event: "Started", data: { contentLength: 1000 } } },
      ]),
    );
    expect(shown()).toMatchObject({ status: "downloading", progress: 100 });
  });

  it("keeps the progress unknown when no size came with the download", async () => {
    host.once(download, () => new Promise(() => {}));
    await withUpdate();
    begin(update.install);
    await settle();
    act(() => host.emit({ event: "Started", data: { contentLength: null } }));
    expect(update.progress).toBeNull();
    act(() => host.emit({ event: "Progress", data: { chunkLength: 500 } }));
    expect(shown()).toMatchObject({ status: "downloading", progress: null });
  });

  it("a failure after Finished returns to available with the error and keeps the record", async () => {
    host.once(download, (args) => {
      const events = (args as { onEvent: { receive: (entries: unknown[]) => void } }).onEvent;
      events.receive([
        { index: 0, message: { event: "Started", data: { contentLength: 10 } } },
        { index: 1, message: { event: "Progress", data: { chunkLength: 4 } } },
        { index: 2, message: { event: "Finished" } },
      ]);
      return Promise.reject("signature verification failed");
    });
    await withUpdate();
    await act(() => update.install());
    expect(shown()).toMatchObject({
      status: "available",
      newVersion: "0.2.1",
      progress: 40,
      error: "The update could not be installed: signature verification failed",
    });
    expect(host.callsNamed(restart)).toEqual([]);

    // Events that come after the answer change nothing.
    act(() => host.emit({ event: "Finished" }));
    expect(shown().status).toBe("available");

    host.once(download, () => null);
    await act(() => update.install());
    expect(host.callsNamed(download).map((args) => (args as { rid: number }).rid)).toEqual([9, 9]);
    expect(shown().error).toBeNull();
  });

  it("a failed restart is reported like a failed installation", async () => {
    host.once(download, () => null);
    host.once(restart, () => Promise.reject("cannot restart"));
    await withUpdate();
    await act(() => update.install());
    expect(shown()).toMatchObject({
      status: "available",
      error: "The update could not be installed: cannot restart",
    });
  });

  it("a check and an installation never overlap", async () => {
    const answer = deferred();
    host.once(download, () => answer.promise);
    await withUpdate();
    begin(update.install);
    await act(() => update.checkNow());
    await advance(sixHours);
    expect(host.callsNamed(check)).toHaveLength(1);

    answer.reject("offline");
    await settle();
    const slow = deferred();
    host.once(check, () => slow.promise);
    begin(update.checkNow);
    await act(() => update.install());
    expect(host.callsNamed(download)).toHaveLength(1);
    slow.resolve(null);
    await settle();
  });
});

describe("useUpdate", () => {
  it("fails outside an UpdateProvider", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => render(<Probe />)).toThrow("useUpdate must be used inside UpdateProvider");
    vi.mocked(console.error).mockRestore();
  });
});

import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from "vitest";
import App from "@/app/App";
import { fakeBridge as bridge } from "@/host/__mocks__/bridge";
import { FakeSqlHost } from "@/testing/fakeSqlHost";

// The shell with the real store over a fake host that also answers the update commands.
vi.mock("@/host/bridge");
vi.mock("@/screens/HomeScreen", () => ({ HomeScreen: () => <h1>Home</h1> }));

let host: FakeSqlHost;
let databaseDown: boolean;
let updateCalls: string[];
let consoleError: MockInstance<typeof console.error>;

beforeEach(() => {
  vi.useFakeTimers();
  host = new FakeSqlHost();
  updateCalls = [];
  databaseDown = false;
  bridge.invoke = (name, args) => {
    if (name.startsWith("plugin:sql|")) {
      return databaseDown
        ? Promise.reject("unable to open database file")
        : host.invoke(name, args);
    }
    updateCalls.push(name);
    return Promise.resolve(name === "plugin:app|version" ? "0.2.0" : null);
  };
  consoleError = vi.spyOn(console, "error").mockImplementation(() => {});
  window.history.replaceState(null, "", "/");
});

afterEach(() => {
  consoleError.mockRestore();
  vi.useRealTimers();
});

const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

describe("the update service in the shell", () => {
  it("starts with the ready application and checks 5 seconds later", async () => {
    render(<App />);
    await advance(0);
    expect(screen.getByRole("heading", { name: "Home" })).toBeTruthy();
    expect(updateCalls).toEqual(["plugin:app|version"]);
    await advance(5_000);
    expect(updateCalls).toEqual(["plugin:app|version", "plugin:updater|check"]);
  });

  it("reads no version and runs no check while start-up has failed", async () => {
    databaseDown = true;
    render(<App />);
    await advance(0);
    expect(screen.getByRole("heading", { name: "Could not open the database" })).toBeTruthy();
    await advance(21_600_000 + 5_000);
    expect(updateCalls).toEqual([]);
  });
});

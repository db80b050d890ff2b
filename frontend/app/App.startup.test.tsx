import { StrictMode } from "react";
import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from "vitest";
import { FakeSqlHost, statements } from "@/testing/fakeSqlHost";
import App from "./App";
import { fakeBridge as bridge } from "@/host/__mocks__/bridge";

// The real store over a fake host; this file's module registry starts with no database
// attempt cached, as a fresh page does.
vi.mock("@/host/bridge");
vi.mock("@/screens/HomeScreen", async () => {
  const { useSettings } = await import("@/store");
  return {
    HomeScreen: () => <h1>Home of {useSettings().settings.organization_name}</h1>,
  };
});

let host: FakeSqlHost;
let consoleError: MockInstance<typeof console.error>;

beforeEach(() => {
  host = new FakeSqlHost();
  bridge.invoke = host.invoke;
  consoleError = vi.spyOn(console, "error").mockImplementation(() => {});
  window.history.replaceState(null, "", "/");
  document.title = "Vornik";
});

afterEach(() => consoleError.mockRestore());

describe("start-up", () => {
  it("retries a failed opening, keeps a created table and reads the preferences again", async () => {
    const user = userEvent.setup();
    host.rows.set("organization_name", "Centre 7");
    host.failOnce("plugin:sql|load", "unable to open database file");
    render(
      <StrictMode>
        <App />
      </StrictMode>,
    );

    expect(document.title).toBe("Vornik Demo");
    expect(screen.getByText("Starting Vornik Demo…")).toBeTruthy();

    await screen.findByRole("heading", { name: "Could not open the database" });
    expect(screen.getByText("unable to open database file")).toBeTruthy();
    expect(document.title).toBe("Vornik Demo");
    const startupLines = consoleError.mock.calls.filter(([first]) => first === "Startup failed:");
    expect(startupLines).toEqual([["Startup failed:", "unable to open database file"]]);

    // Second run: the database opens and the table is made, then reading fails.
    host.failOnce(
      "plugin:sql|select",
      "error returned from database: (code: 5) database is locked",
    );
    await user.click(screen.getByRole("button", { name: "Try again" }));
    await screen.findByText("error returned from database: (code: 5) database is locked");

    // Third run: only the preferences are read again. The host holds its answer until the
    // waiting screen has been seen.
    host.calls.length = 0;
    let answer!: () => void;
    const held = new Promise<void>((resolve) => (answer = resolve));
    bridge.invoke = async (name, args) => {
      await held;
      return host.invoke(name, args);
    };
    await user.click(screen.getByRole("button", { name: "Try again" }));
    expect(screen.getByText("Starting Vornik Demo…")).toBeTruthy();
    answer();
    await screen.findByRole("heading", { name: "Home of Centre 7" });
    // The ready application also asks for its version; of the database only the preferences.
    const databaseCalls = host.calls.filter((call) => call.name.startsWith("plugin:sql|"));
    expect(databaseCalls.map((call) => call.name)).toEqual(["plugin:sql|select"]);
    expect(host.statements()).toEqual([{ query: statements.selectAll, values: [] }]);
  });
});

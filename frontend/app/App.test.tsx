import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from "vitest";
import { FakeSqlHost } from "@/testing/fakeSqlHost";
import App from "./App";
import { fullPageLoad } from "./fullPageLoad";
import { fakeBridge as bridge } from "@/host/__mocks__/bridge";

const failure = vi.hoisted(() => ({ settingsScreen: null as Error | null }));

vi.mock("@/host/bridge");
vi.mock("./fullPageLoad", () => ({ fullPageLoad: vi.fn() }));
// Stand-in screens: the shell's job is to pick the right one, not to draw it.
vi.mock("@/screens/HomeScreen", async () => {
  const { useSettings } = await import("@/store");
  return {
    HomeScreen: () => <h1>Home of {useSettings().settings.organization_name}</h1>,
  };
});
vi.mock("@/screens/DemoScreen", () => ({ DemoScreen: () => <h1>Demo screen</h1> }));
vi.mock("@/exam/ExamScreen", () => ({ ExamScreen: () => <h1>Exam screen</h1> }));
vi.mock("@/screens/CompletedScreen", () => ({ CompletedScreen: () => <h1>Completed screen</h1> }));
vi.mock("@/screens/ManualScreen", () => ({ ManualScreen: () => <h1>Manual screen</h1> }));
vi.mock("@/screens/SettingsScreen", () => ({
  SettingsScreen: () => {
    if (failure.settingsScreen) throw failure.settingsScreen;
    return <h1>Settings screen</h1>;
  },
}));

// One host for the whole file, as the store keeps its database for the page's life.
const host = new FakeSqlHost();
host.rows.set("organization_name", "Centre 7");
let consoleError: MockInstance<typeof console.error>;

beforeEach(() => {
  bridge.invoke = host.invoke;
  failure.settingsScreen = null;
  consoleError = vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => consoleError.mockRestore());

function startAt(path: string) {
  window.history.pushState(null, "", path);
  render(<App />);
}

describe("routes", () => {
  it.each([
    ["/", "Home of Centre 7"],
    ["/DEMO", "Demo screen"],
    ["/demo/", "Demo screen"],
    ["/Settings", "Settings screen"],
    ["/settings/", "Settings screen"],
    ["/exam", "Exam screen"],
    ["/completed", "Completed screen"],
    ["/MANUAL", "Manual screen"],
  ])("%s shows %s", async (path, heading) => {
    startAt(path);
    expect(await screen.findByRole("heading", { name: heading })).toBeTruthy();
    expect(window.location.pathname).toBe(path);
  });

  it.each(["/nowhere", "/exam/1", "/demo-x"])(
    "%s is replaced by / and Back does not return to it",
    async (path) => {
      window.history.replaceState(null, "", "/manual");
      startAt(path);
      await screen.findByRole("heading", { name: "Home of Centre 7" });
      expect(window.location.pathname).toBe("/");

      window.history.back();
      await screen.findByRole("heading", { name: "Manual screen" });
      expect(window.location.pathname).toBe("/manual");
    },
  );
});

describe("ScreenErrorGuard", () => {
  it("shows its screen for a screen that fails while drawing and goes home by a full load", async () => {
    failure.settingsScreen = new Error("Cannot read the font size");
    const user = userEvent.setup();
    startAt("/settings");

    await screen.findByRole("heading", { name: "Something went wrong" });
    expect(screen.getByText("Cannot read the font size")).toBeTruthy();
    expect(
      screen.getByText("Your saved data is safe. Go back to the main menu and try again."),
    ).toBeTruthy();
    expect(consoleError).toHaveBeenCalledWith(
      "Unhandled UI error:",
      failure.settingsScreen,
      expect.stringContaining("SettingsScreen"),
    );

    await user.click(screen.getByRole("button", { name: "Back to Main Menu" }));
    expect(fullPageLoad).toHaveBeenCalledWith("/");
  });

  it("shows an empty message for a failure that carries none", async () => {
    failure.settingsScreen = { reason: 42 } as unknown as Error;
    startAt("/settings");
    const heading = await screen.findByRole("heading", { name: "Something went wrong" });
    const message = heading.nextElementSibling;
    expect(message?.textContent).toBe("");
  });
});

describe("providers", () => {
  it("shares the loaded preferences with the screens", async () => {
    startAt("/");
    await waitFor(() => expect(screen.getByRole("heading").textContent).toBe("Home of Centre 7"));
  });
});

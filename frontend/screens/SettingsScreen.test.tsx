import { act, fireEvent, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { ReactNode } from "react";
import { useNavigate } from "react-router";
import { describe, expect, it, vi } from "vitest";
import { loadSettings } from "@/store";
import { renderRoute } from "@/testing/renderRoute";
import { statements } from "@/testing/fakeSqlHost";
import { UpdateProvider } from "@/updates";
import { screenHosts } from "@/testing/screenHosts";
import { UpdateContext, type UpdateContextValue } from "@/updates/UpdateProvider";
import type { UpdateStatus } from "@/updates/updateState";
import { SettingsScreen } from "./SettingsScreen";

vi.mock("@/host/bridge");

const hosts = screenHosts();
const host = hosts.sql;

// A modal layer turns off pointer input on the page behind it; the tests press there anyway.
const user = () => userEvent.setup({ pointerEventsCheck: 0 });

function Elsewhere({ name }: { name: string }) {
  const navigate = useNavigate();
  return (
    <>
      <h1>{name} screen</h1>
      <button type="button" onClick={() => navigate(-1)}>
        history back
      </button>
      <button type="button" onClick={() => navigate("/settings")}>
        to settings
      </button>
    </>
  );
}

/** Draws its content with the given update state in place of a real update provider. */
function givenUpdate(value: UpdateContextValue) {
  return ({ children }: { children: ReactNode }) => (
    <UpdateContext.Provider value={value}>{children}</UpdateContext.Provider>
  );
}

/** The settings screen over the stored rows, entered from the home screen. */
async function openSettings(stored: Record<string, string> = {}, update?: UpdateContextValue) {
  for (const [key, value] of Object.entries(stored)) host.rows.set(key, value);
  const initial = await loadSettings();
  const view = renderRoute(<SettingsScreen />, {
    path: "/settings",
    history: ["/"],
    routes: { "/": <Elsewhere name="Home" />, "/manual": <Elsewhere name="Manual" /> },
    settings: initial,
    wrapper: update ? givenUpdate(update) : UpdateProvider,
  });
  await screen.findByText("Vornik Demo v0.2.0");
  return view;
}

const button = (name: string) => screen.getByRole<HTMLButtonElement>("button", { name });
const nameInput = () => screen.getByLabelText<HTMLInputElement>("Organisation / centre name");
const slider = (label: string) => screen.getByLabelText<HTMLInputElement>(label);
const storedRows = () => Object.fromEntries(host.rows);

describe("SettingsScreen page", () => {
  it("shows the blocks in order with their texts", async () => {
    await openSettings({ organization_name: "Centre 7" });
    expect(screen.getByRole("heading", { level: 1, name: "Settings" })).toBeTruthy();
    expect(screen.getByText("These apply to the demo test on this computer.")).toBeTruthy();
    const titles = [...document.querySelectorAll('[data-slot="card-title"]')].map(
      (title) => title.textContent,
    );
    expect(titles).toEqual([
      "User manual",
      "Software update",
      "General",
      "Typing screen",
      "Reset software",
    ]);
    expect(nameInput().value).toBe("Centre 7");
    expect(nameInput().placeholder).toBe("e.g. District Court, Jaipur");
    expect(slider("English font size").value).toBe("24");
    expect(slider("Hindi font size")).toMatchObject({ min: "18", max: "64", step: "1" });
    expect(screen.getByText("The quick brown fox jumps over the lazy dog.")).toBeTruthy();
    expect(screen.getByText("Hkkjr gekjk ns'k gSA").style.fontFamily).toBe(
      '"Devlys 010", "Kruti Dev 010", sans-serif',
    );
    expect(screen.getByText("Checks automatically when the computer is online.")).toBeTruthy();
  });

  it("reads the version at every opening and shows the name alone without it", async () => {
    const u = user();
    await openSettings();
    await u.click(button("Open manual"));
    screen.getByRole("heading", { name: "Manual screen" });
    hosts.updates.always("plugin:app|version", () => Promise.reject("no version"));
    await u.click(button("to settings"));
    await act(async () => {});
    expect(screen.getByText("Vornik Demo", { selector: "p" })).toBeTruthy();
    // Once by the update service, once per opening of the screen.
    expect(hosts.updates.callsNamed("plugin:app|version")).toHaveLength(3);
  });

  it("Back goes to the home screen, adding a history entry", async () => {
    const u = user();
    await openSettings();
    await u.click(button("Back"));
    screen.getByRole("heading", { name: "Home screen" });
    await u.click(button("history back"));
    expect(screen.getByRole("heading", { name: "Settings" })).toBeTruthy();
  });
});

describe("SettingsScreen saving", () => {
  it("keeps both buttons disabled while nothing differs, also after a slider goes and comes back", async () => {
    await openSettings();
    const bothDisabled = () =>
      [button("Discard changes"), button("Save settings")].map((b) => b.disabled);
    expect(bothDisabled()).toEqual([true, true]);
    fireEvent.change(slider("English font size"), { target: { value: "30" } });
    expect(bothDisabled()).toEqual([false, false]);
    expect(screen.getByText("30px")).toBeTruthy();
    fireEvent.change(slider("English font size"), { target: { value: "24" } });
    expect(bothDisabled()).toEqual([true, true]);
  });

  it("Discard changes puts the shared record back", async () => {
    const u = user();
    await openSettings({ organization_name: "Centre 7" });
    await u.type(nameInput(), " North");
    fireEvent.change(slider("Hindi font size"), { target: { value: "40" } });
    await u.click(button("Discard changes"));
    expect(nameInput().value).toBe("Centre 7");
    expect(slider("Hindi font size").value).toBe("36");
    expect(button("Save settings").disabled).toBe(true);
  });

  it.each<
    [
      string,
      Record<string, string>,
      (u: ReturnType<typeof user>) => Promise<void>,
      Record<string, string>,
    ]
  >([
    [
      "a stored English 0 saves as 24",
      { english_font_size: "0" },
      (u) => u.type(nameInput(), " "),
      { organization_name: "", english_font_size: "24", hindi_font_size: "36" },
    ],
    [
      "a stored Hindi 0 (an empty text) saves as 36",
      { hindi_font_size: "" },
      (u) => u.type(nameInput(), " "),
      { organization_name: "", english_font_size: "24", hindi_font_size: "36" },
    ],
    [
      "a stored English 100 saves as 48",
      { english_font_size: "100" },
      (u) => u.type(nameInput(), " "),
      { organization_name: "", english_font_size: "48", hindi_font_size: "36" },
    ],
    [
      "a stored Hindi 10 saves as 18",
      { hindi_font_size: "10" },
      (u) => u.type(nameInput(), " "),
      { organization_name: "", english_font_size: "24", hindi_font_size: "18" },
    ],
    [
      "a stored 20.5 saves as 21",
      { english_font_size: "20.5" },
      (u) => u.type(nameInput(), " "),
      { organization_name: "", english_font_size: "21", hindi_font_size: "36" },
    ],
    [
      "a name of blanks only saves as the empty text",
      { organization_name: "Centre 7" },
      async (u) => {
        await u.clear(nameInput());
        await u.type(nameInput(), "   ");
      },
      { organization_name: "", english_font_size: "24", hindi_font_size: "36" },
    ],
    [
      "a name with blanks on both sides saves without them",
      {},
      (u) => u.type(nameInput(), "  District Court, Jaipur  "),
      {
        organization_name: "District Court, Jaipur",
        english_font_size: "24",
        hindi_font_size: "36",
      },
    ],
    [
      "the slider's sizes save as they are",
      {},
      async () => {
        fireEvent.change(slider("English font size"), { target: { value: "14" } });
        fireEvent.change(slider("Hindi font size"), { target: { value: "64" } });
      },
      { organization_name: "", english_font_size: "14", hindi_font_size: "64" },
    ],
  ])("%s", async (_name, stored, change, saved) => {
    const u = user();
    await openSettings(stored);
    await change(u);
    await u.click(button("Save settings"));
    await screen.findByText("Settings saved.");
    expect(storedRows()).toEqual(saved);
    // The screen shows the cleaned record and has nothing left to save.
    expect(nameInput().value).toBe(saved.organization_name);
    expect(slider("English font size").value).toBe(saved.english_font_size);
    expect(screen.getByText(`${saved.hindi_font_size}px`)).toBeTruthy();
    expect(button("Save settings").disabled).toBe(true);
  });

  it("shows a stored size outside the slider's range as it is stored", async () => {
    await openSettings({ english_font_size: "0", hindi_font_size: "100" });
    expect(screen.getByText("0px")).toBeTruthy();
    expect(screen.getByText("100px")).toBeTruthy();
    const previews = screen.getAllByTestId("font-preview").map((box) => box.style.fontSize);
    expect(previews).toEqual(["0px", "100px"]);
  });

  it("a failed save shows only the error and keeps the edit", async () => {
    const u = user();
    await openSettings();
    await u.type(nameInput(), "Centre 7");
    await u.click(button("Save settings"));
    await screen.findByText("Settings saved.");

    host.failOnce(
      "plugin:sql|execute",
      "error returned from database: (code: 8) attempt to write a readonly database",
    );
    await u.type(nameInput(), " North");
    await u.click(button("Save settings"));
    await screen.findByText(
      "Could not save settings: error returned from database: (code: 8) attempt to write a readonly database",
    );
    expect(screen.queryByText("Settings saved.")).toBeNull();
    expect(screen.getAllByRole("alert")).toHaveLength(1);
    expect(nameInput().value).toBe("Centre 7 North");
    expect(button("Save settings").disabled).toBe(false);

    await u.click(within(screen.getByRole("alert")).getByRole("button", { name: "Dismiss" }));
    expect(screen.queryByRole("alert")).toBeNull();
  });
});

describe("SettingsScreen reset", () => {
  const overlay = () => screen.queryByRole("dialog", { name: "Type RESET to confirm" });
  const confirmation = () => screen.queryByRole("alertdialog", { name: "Reset everything now?" });

  it.each([
    ["reset", false],
    ["RESET ", false],
    [" RESET", false],
    ["RESE", false],
    ["RESET", true],
  ])("entering %j opens the confirmation: %s", async (word, opens) => {
    const u = user();
    await openSettings();
    await u.click(button("Reset software"));
    expect(document.activeElement).toBe(screen.getByPlaceholderText("RESET"));
    await u.paste(word);
    expect(confirmation() !== null).toBe(opens);
    expect(overlay() === null).toBe(opens);
  });

  it("the overlay ignores Escape and clicks beside its card; Cancel closes it", async () => {
    const u = user();
    await openSettings();
    await u.click(button("Reset software"));
    expect(screen.getByText("This deletes all data in Vornik Demo on this computer.")).toBeTruthy();
    await u.keyboard("RES{Escape}");
    // The backdrop around the card.
    await u.click(overlay()!.parentElement!);
    expect(overlay()).toBeTruthy();
    expect(screen.getByPlaceholderText<HTMLInputElement>("RESET").value).toBe("RES");

    await u.click(button("Cancel"));
    expect(overlay()).toBeNull();
    await u.click(button("Reset software"));
    expect(screen.getByPlaceholderText<HTMLInputElement>("RESET").value).toBe("");
  });

  it("keeps the focus inside the overlay on Tab and Shift+Tab", async () => {
    const u = user();
    await openSettings();
    await u.click(button("Reset software"));
    const word = screen.getByPlaceholderText("RESET");
    const cancel = within(overlay()!).getByRole("button", { name: "Cancel" });
    const focused: (Element | null)[] = [];
    for (const shift of [false, false, false, true, true, true]) {
      await u.tab({ shift });
      focused.push(document.activeElement);
    }
    expect(focused).toEqual([cancel, word, cancel, word, cancel, word]);
  });

  it("cancelling the confirmation closes the reset and deletes nothing", async () => {
    const u = user();
    await openSettings({ organization_name: "Centre 7" });
    await u.click(button("Reset software"));
    await u.keyboard("RESET");
    expect(
      within(confirmation()!).getByText(
        "All data will be deleted and the app will return to the home screen.",
      ),
    ).toBeTruthy();
    await u.click(button("Cancel"));
    expect(confirmation()).toBeNull();
    expect(overlay()).toBeNull();
    expect(host.rows.get("organization_name")).toBe("Centre 7");
  });

  it("Delete all data leaves exactly the three defaults and replaces the entry with home", async () => {
    const u = user();
    await openSettings({
      organization_name: "Centre 7",
      english_font_size: "30",
      demo_paper_english: '{"name":"Mine","content":"abc"}',
      demo_paper_hindi: '{"name":"Meri","content":"d[k"}',
    });
    await u.click(button("Reset software"));
    await u.keyboard("RESET");
    await u.click(button("Delete all data"));
    await screen.findByRole("heading", { name: "Home screen" });
    expect(storedRows()).toEqual({
      organization_name: "",
      english_font_size: "24",
      hindi_font_size: "36",
    });
    expect(host.statements()).toContainEqual({ query: statements.deleteAll, values: [] });

    // The settings entry was replaced: one step back is the home screen it came from.
    await u.click(button("history back"));
    expect(screen.getByRole("heading", { name: "Home screen" })).toBeTruthy();
    await u.click(button("to settings"));
    expect(nameInput().value).toBe("");
  });

  it("a failed reset shows the error and closes the reset", async () => {
    const u = user();
    await openSettings({ organization_name: "Centre 7" });
    host.failOnce(
      "plugin:sql|execute",
      "error returned from database: (code: 5) database is locked",
    );
    await u.click(button("Reset software"));
    await u.keyboard("RESET");
    await u.click(button("Delete all data"));
    await screen.findByText(
      "Reset failed: error returned from database: (code: 5) database is locked",
    );
    expect(confirmation()).toBeNull();
    expect(overlay()).toBeNull();
    expect(nameInput().value).toBe("Centre 7");
  });
});

describe("SettingsScreen software update card", () => {
  function state(status: UpdateStatus, error: string | null = null): UpdateContextValue {
    return {
      status,
      currentVersion: "9.9.9",
      newVersion: status === "none" || status === "idle" ? null : "0.2.1",
      notes: null,
      progress: null,
      error,
      checkNow: vi.fn(async () => {}),
      install: vi.fn(async () => {}),
    };
  }

  it.each<[UpdateStatus, string | null, string, string, boolean]>([
    ["idle", null, "Checks automatically when the computer is online.", "Check for updates", false],
    ["checking", null, "Checking for updates…", "Check for updates", true],
    ["none", null, "You have the latest version (0.2.0).", "Check for updates", false],
    [
      "error",
      "Could not check for updates: offline",
      "Could not check for updates: offline",
      "Check for updates",
      false,
    ],
    ["available", null, "Version 0.2.1 is available (installed: 0.2.0).", "Update now", false],
    ["downloading", null, "Version 0.2.1 is available (installed: 0.2.0).", "Update now", false],
    ["installing", null, "Version 0.2.1 is available (installed: 0.2.0).", "Update now", false],
  ])("%s", async (status, error, description, action, disabled) => {
    const u = user();
    const update = state(status, error);
    await openSettings({}, update);
    const card = screen.getByText("Software update").closest<HTMLElement>('[data-slot="card"]')!;
    expect(within(card).getByText(description)).toBeTruthy();
    const control = within(card).getByRole<HTMLButtonElement>("button");
    expect([control.textContent, control.disabled]).toEqual([action, disabled]);
    if (disabled) return;

    await u.click(control);
    if (action === "Check for updates") {
      expect(update.checkNow).toHaveBeenCalledTimes(1);
      expect(screen.queryByRole("dialog")).toBeNull();
    } else {
      expect(screen.getByRole("dialog", { name: "Update to version 0.2.1" })).toBeTruthy();
      expect(update.checkNow).not.toHaveBeenCalled();
      expect(update.install).toHaveBeenCalledTimes(status === "available" ? 1 : 0);
    }
  });

  it("names no version while its own reading failed", async () => {
    hosts.updates.always("plugin:app|version", () => Promise.reject("no version"));
    for (const [status, text] of [
      ["none", "You have the latest version."],
      ["available", "Version 0.2.1 is available (installed: ?)."],
    ] as const) {
      const view = renderRoute(<SettingsScreen />, {
        path: "/settings",
        settings: await loadSettings(),
        wrapper: givenUpdate(state(status)),
      });
      await act(async () => {});
      expect(screen.getByText(text)).toBeTruthy();
      view.unmount();
    }
  });
});

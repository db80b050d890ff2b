import { act, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useNavigate } from "react-router";
import { defaultSettings, useSettings } from "@/store";
import { renderRoute } from "@/testing/renderRoute";
import { HomeScreen } from "./HomeScreen";
import { UpdateProvider } from "@/updates";
import { screenHosts } from "@/testing/screenHosts";
import { updateRecord } from "@/testing/fakeUpdateHost";

vi.mock("@/host/bridge");

const hosts = screenHosts();
const host = hosts.sql;

// Stands in for the screens the tiles lead to; it can go back in history or save a name.
function Destination({ name }: { name: string }) {
  const navigate = useNavigate();
  const { settings, updateSettings } = useSettings();
  return (
    <>
      <h1>{name} screen</h1>
      <button type="button" onClick={() => navigate(-1)}>
        history back
      </button>
      <button
        type="button"
        onClick={async () => {
          await updateSettings({ ...settings, organization_name: "Centre 7, Pune" });
          navigate("/");
        }}
      >
        save name and go home
      </button>
    </>
  );
}

function openHome(organizationName = "") {
  return renderRoute(<HomeScreen />, {
    path: "/",
    routes: {
      "/demo": <Destination name="Demo" />,
      "/settings": <Destination name="Settings" />,
    },
    settings: { ...defaultSettings, organization_name: organizationName },
    wrapper: UpdateProvider,
  });
}

const tiles = () => screen.getAllByRole("button");

describe("HomeScreen", () => {
  it("shows the brand mark, the product name and the two tiles in order", () => {
    openHome();
    expect(screen.getByRole("heading", { level: 1, name: "Vornik Demo" })).toBeTruthy();
    const mark = document.querySelector("img");
    expect(mark?.getAttribute("src")).toBe("/vornik-mark.png");
    expect(mark?.getAttribute("alt")).toBe("");

    expect(tiles().map((tile) => tile.textContent)).toEqual([
      "DemoTry the typing test with your own question paper",
      "SettingsUser manual, preferences and reset",
    ]);
    screen.getByRole("button", {
      name: "Demo",
      description: "Try the typing test with your own question paper",
    });
    screen.getByRole("button", {
      name: "Settings",
      description: "User manual, preferences and reset",
    });
  });

  it.each([
    ["Demo", "/demo"],
    ["Settings", "/settings"],
  ])("the %s tile goes to %s, adding a history entry", async (title) => {
    const user = userEvent.setup();
    openHome();
    await user.click(screen.getByRole("button", { name: title }));
    expect(screen.getByRole("heading", { name: `${title} screen` })).toBeTruthy();

    await user.click(screen.getByRole("button", { name: "history back" }));
    expect(screen.getByRole("heading", { name: "Vornik Demo" })).toBeTruthy();
  });

  it("shows the generic description while no organisation name is saved", () => {
    openHome("");
    expect(screen.getByText("Typing test demo")).toBeTruthy();
  });

  it("shows a name saved on another screen as soon as it is shown again", async () => {
    const user = userEvent.setup();
    openHome();
    await user.click(screen.getByRole("button", { name: "Settings" }));
    await user.click(screen.getByRole("button", { name: "save name and go home" }));

    const title = await screen.findByRole("heading", { name: "Vornik Demo" });
    const header = title.closest<HTMLElement>('[data-slot="card-header"]')!;
    expect(within(header).getByText("Centre 7, Pune")).toBeTruthy();
    expect(screen.queryByText("Typing test demo")).toBeNull();
    expect(host.rows.get("organization_name")).toBe("Centre 7, Pune");
  });
});

describe("HomeScreen while an update is in hand", () => {
  beforeEach(() => vi.useFakeTimers({ shouldAdvanceTime: true }));
  afterEach(() => vi.useRealTimers());

  // A modal dialog turns off pointer input on the page behind it.
  const user = () => userEvent.setup({ pointerEventsCheck: 0 });
  const firstCheck = () => act(() => vi.advanceTimersByTimeAsync(5_000));
  const banner = () => screen.queryByText(/^Update available: version/);

  it.each([
    [
      "the installed version is known",
      "0.2.0",
      "Update available: version 0.2.1 (you have 0.2.0).",
    ],
    ["the installed version could not be read", null, "Update available: version 0.2.1."],
    ["the installed version reads empty", "", "Update available: version 0.2.1."],
  ])("shows the banner and a third tile when %s", async (_name, version, text) => {
    hosts.updates.always("plugin:app|version", () =>
      version === null ? Promise.reject("no") : version,
    );
    hosts.updates.once("plugin:updater|check", () => updateRecord("0.2.1", 3));
    openHome();
    expect(banner()).toBeNull();
    await firstCheck();

    expect(banner()?.textContent).toBe(text);
    expect(tiles().map((tile) => tile.getAttribute("aria-labelledby") && tile.textContent)).toEqual(
      [
        null, // the banner's "Update now"
        "DemoTry the typing test with your own question paper",
        "SettingsUser manual, preferences and reset",
        "UpdateVersion 0.2.1 is available. Click to download and install.",
      ],
    );
    expect(tiles()[3].parentElement).toBe(tiles()[1].parentElement);
  });

  it.each(["Update now", "Update"])(
    "%s opens the update dialog, which starts the download",
    async (control) => {
      hosts.updates.once("plugin:updater|check", () => updateRecord("0.2.1", 3));
      hosts.updates.once("plugin:updater|download_and_install", () => Promise.reject("offline"));
      const u = user();
      openHome();
      await firstCheck();
      await u.click(screen.getByRole("button", { name: control }));

      const dialog = screen.getByRole("dialog", { name: "Update to version 0.2.1" });
      expect(hosts.updates.callsNamed("plugin:updater|download_and_install")).toEqual([
        { onEvent: hosts.updates.channel, rid: 3 },
      ]);
      await within(dialog).findByText("The update could not be installed: offline");
      await u.click(within(dialog).getByRole("button", { name: "Later" }));
      expect(screen.queryByRole("dialog")).toBeNull();
      expect(banner()).toBeTruthy();
    },
  );

  it("drops the banner and the tile when a later check finds nothing", async () => {
    hosts.updates.once("plugin:updater|check", () => updateRecord("0.2.1", 3));
    openHome();
    await firstCheck();
    expect(banner()).toBeTruthy();
    await act(() => vi.advanceTimersByTimeAsync(21_600_000));
    expect(banner()).toBeNull();
    expect(tiles()).toHaveLength(2);
  });
});

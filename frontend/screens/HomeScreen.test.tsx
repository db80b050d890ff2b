import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { MemoryRouter, Route, Routes, useNavigate } from "react-router";
import { FakeSqlHost } from "../store/testing/fakeSqlHost";
import { defaultSettings, SettingsProvider, useSettings } from "../store";
import { HomeScreen } from "./HomeScreen";
import { fakeBridge as bridge } from "../host/__mocks__/bridge";

vi.mock("../host/bridge");

// One host for the file: the store keeps its database handle for the page's life.
const host = new FakeSqlHost();
host.tableExists = true;

beforeEach(() => {
  bridge.invoke = host.invoke;
  host.rows.clear();
});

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
  return render(
    <SettingsProvider initial={{ ...defaultSettings, organization_name: organizationName }}>
      <MemoryRouter initialEntries={["/"]}>
        <Routes>
          <Route path="/" element={<HomeScreen />} />
          <Route path="/demo" element={<Destination name="Demo" />} />
          <Route path="/settings" element={<Destination name="Settings" />} />
        </Routes>
      </MemoryRouter>
    </SettingsProvider>,
  );
}

const tiles = () => screen.getAllByRole("button");

describe("HomeScreen", () => {
  it("shows the brand mark, the product name and two tiles side by side in order", () => {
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
    // Both tiles share one grid row of two columns from the 640 px threshold up.
    const grid = tiles()[0].parentElement!;
    expect(tiles().every((tile) => tile.parentElement === grid)).toBe(true);
    expect(grid.className.split(" ")).toContain("sm:grid-cols-2");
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

import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import { MemoryRouter, Route, Routes, useNavigate } from "react-router";
import { ManualScreen } from "./ManualScreen";

function SettingsProbe() {
  const navigate = useNavigate();
  return (
    <>
      <h1>Settings screen</h1>
      <button type="button" onClick={() => navigate(-1)}>
        history back
      </button>
    </>
  );
}

// The manual is the only entry in history, as when it is opened by its path or reloaded.
function openManualDirectly() {
  return render(
    <MemoryRouter initialEntries={["/manual"]}>
      <Routes>
        <Route path="/manual" element={<ManualScreen />} />
        <Route path="/settings" element={<SettingsProbe />} />
      </Routes>
    </MemoryRouter>,
  );
}

describe("ManualScreen", () => {
  it("shows its title, the product name and one section of six bulleted steps", () => {
    openManualDirectly();
    expect(screen.getByRole("heading", { level: 1, name: "User manual" })).toBeTruthy();
    expect(screen.getByText("Vornik Demo")).toBeTruthy();

    const sections = screen.getAllByRole("heading", { level: 2 });
    expect(sections.map((heading) => heading.textContent)).toEqual(["Using the demo"]);

    const list = screen.getByRole("list");
    expect(list.tagName).toBe("UL");
    expect(list.className.split(" ")).toContain("list-disc");
    expect(
      within(list)
        .getAllByRole("listitem")
        .map((item) => item.textContent),
    ).toEqual([
      "On the home screen choose Demo.",
      "Pick English or Hindi and load a question paper (.txt). Hindi papers must be in DevLys 010 encoding.",
      "Press Start test. The demo test runs for 5 minutes as the built-in Demo Candidate.",
      "At the end you can save the answer sheet PDF. Demo results are not stored.",
      "Settings lets you change the centre name and the text size on the typing screen. Reset software deletes the loaded papers and preferences.",
      "When a new version is out, the home screen shows Update available and an Update button next to Settings.",
    ]);
  });

  it("goes back to the settings screen even when opened directly, adding a history entry", async () => {
    const user = userEvent.setup();
    openManualDirectly();
    await user.click(screen.getByRole("button", { name: "Back" }));
    expect(screen.getByRole("heading", { name: "Settings screen" })).toBeTruthy();

    await user.click(screen.getByRole("button", { name: "history back" }));
    expect(screen.getByRole("heading", { name: "User manual" })).toBeTruthy();
  });
});

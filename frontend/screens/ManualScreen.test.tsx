import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import { MemoryRouter, Route, Routes, useNavigate } from "react-router";
import { ManualScreen } from "./ManualScreen";
import { editionName } from "@/store/editionName";
import { languages, testMinutes } from "@/store";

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
  it("shows its title, the product name and its steps as a list", () => {
    openManualDirectly();
    expect(screen.getByRole("heading", { level: 1, name: "User manual" })).toBeTruthy();
    expect(screen.getByText(editionName)).toBeTruthy();
    expect(screen.getByRole("heading", { level: 2, name: "Using the demo" })).toBeTruthy();
    const steps = within(screen.getByRole("list")).getAllByRole("listitem");
    expect(steps.length).toBeGreaterThan(0);
    for (const step of steps) expect(step.textContent?.trim()).not.toBe("");
  });

  it("states the test's real length and both languages", () => {
    openManualDirectly();
    const text = screen.getByRole("list").textContent ?? "";
    expect(text).toContain(`runs for ${testMinutes} minutes`);
    for (const language of languages) expect(text).toContain(language);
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

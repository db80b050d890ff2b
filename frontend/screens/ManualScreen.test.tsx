import { screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import { renderRoute } from "@/testing/renderRoute";
import { ManualScreen } from "./ManualScreen";
import { editionName } from "@/store/editionName";
import { languages, testMinutes } from "@/store";

// The manual is the only entry in history, as when it is opened by its path or reloaded.
function openManualDirectly() {
  return renderRoute(<ManualScreen />, {
    path: "/manual",
    routes: { "/settings": "Settings screen" },
  });
}

describe("ManualScreen", () => {
  it("shows its title, the product name and the steps of the demo in order", () => {
    openManualDirectly();
    expect(screen.getByRole("heading", { level: 1, name: "User manual" })).toBeTruthy();
    expect(screen.getByText(editionName)).toBeTruthy();
    expect(screen.getByRole("heading", { level: 2, name: "Using the demo" })).toBeTruthy();
    const steps = within(screen.getByRole("list")).getAllByRole("listitem");
    expect(steps.map((step) => step.textContent)).toEqual([
      "On the home screen choose Demo.",
      "Pick English or Hindi and load a question paper (.txt). Hindi papers must be in DevLys 010 encoding.",
      "Press Start test. The demo test runs for 5 minutes as the built-in Demo Candidate.",
      "At the end you can save the answer sheet PDF. Demo results are not stored.",
      "Settings lets you change the centre name and the text size on the typing screen. Reset software deletes the loaded papers and preferences.",
      "When a new version is out, the home screen shows Update available and an Update button next to Settings.",
    ]);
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

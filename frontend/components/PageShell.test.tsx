import { screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import { renderRoute } from "@/testing/renderRoute";
import { PageShell } from "./PageShell";

describe("PageShell", () => {
  it("shows title and subtitle and its back button adds a history entry", async () => {
    const user = userEvent.setup();
    renderRoute(
      <PageShell title="User Manual" subtitle="How to use it" backTo="/settings">
        <p>body</p>
      </PageShell>,
      { path: "/manual", routes: { "/settings": "Settings" } },
    );
    expect(screen.getByRole("heading", { level: 1, name: "User Manual" })).toBeTruthy();
    expect(screen.getByText("How to use it")).toBeTruthy();
    expect(screen.getByText("body")).toBeTruthy();

    await user.click(screen.getByRole("button", { name: "Back" }));
    expect(screen.getByRole("heading", { name: "Settings" })).toBeTruthy();
    await user.click(screen.getByRole("button", { name: "history back" }));
    expect(screen.getByRole("heading", { name: "User Manual" })).toBeTruthy();
  });
});

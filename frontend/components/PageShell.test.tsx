import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { MemoryRouter, Route, Routes, useNavigate } from "react-router";
import { describe, expect, it } from "vitest";
import { PageShell } from "./PageShell";

function GoBack() {
  const navigate = useNavigate();
  return (
    <button type="button" onClick={() => navigate(-1)}>
      history back
    </button>
  );
}

describe("PageShell", () => {
  it("shows title and subtitle and its back button adds a history entry", async () => {
    const user = userEvent.setup();
    render(
      <MemoryRouter initialEntries={["/manual"]}>
        <Routes>
          <Route
            path="/manual"
            element={
              <PageShell title="User Manual" subtitle="How to use it" backTo="/settings">
                <p>body</p>
              </PageShell>
            }
          />
          <Route path="/settings" element={<GoBack />} />
        </Routes>
      </MemoryRouter>,
    );
    expect(screen.getByRole("heading", { level: 1, name: "User Manual" })).toBeTruthy();
    expect(screen.getByText("How to use it")).toBeTruthy();
    expect(screen.getByText("body")).toBeTruthy();

    await user.click(screen.getByRole("button", { name: "Back" }));
    await user.click(screen.getByRole("button", { name: "history back" }));
    expect(screen.getByRole("heading", { name: "User Manual" })).toBeTruthy();
  });
});

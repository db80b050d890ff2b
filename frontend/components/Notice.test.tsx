import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { Notice, type NoticeTone } from "./Notice";

function iconClass(alert: HTMLElement) {
  return alert.querySelector("svg")?.getAttribute("class") ?? "";
}

describe("Notice", () => {
  it.each([
    [undefined, "text-red-700", "lucide-circle-alert"],
    ["error", "text-red-700", "lucide-circle-alert"],
    ["success", "text-green-700", "lucide-circle-check"],
  ] as const)("tone %s draws %s with %s", (tone, textClass, icon) => {
    render(<Notice message="Saved." tone={tone as NoticeTone | undefined} />);
    const alert = screen.getByRole("alert");
    expect(alert).toHaveProperty("textContent", "Saved.");
    expect(alert.className.split(" ")).toContain(textClass);
    expect(iconClass(alert)).toContain(icon);
    expect(alert.querySelector("svg")?.getAttribute("aria-hidden")).toBe("true");
  });

  it.each(["", null, undefined])("draws nothing for the message %j", (message) => {
    const { container } = render(<Notice message={message} onDismiss={() => {}} />);
    expect(container.innerHTML).toBe("");
  });

  it("has no dismiss control without a dismiss action", () => {
    render(<Notice message="Failed." />);
    expect(screen.queryByRole("button")).toBeNull();
  });

  it("calls the dismiss action from the Dismiss control", async () => {
    const onDismiss = vi.fn();
    render(<Notice message="Failed." onDismiss={onDismiss} />);
    await userEvent.click(screen.getByRole("button", { name: "Dismiss" }));
    expect(onDismiss).toHaveBeenCalledTimes(1);
  });

  it("appends extra classes as given, without the override rule", () => {
    render(<Notice message="Failed." className="p-1 mt-4" />);
    const classes = screen.getByRole("alert").className.split(" ");
    expect(classes).toEqual(expect.arrayContaining(["p-3", "p-1", "mt-4"]));
  });
});

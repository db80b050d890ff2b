import { fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import { Input } from "./Input";
import { Label } from "./Label";

describe("Label", () => {
  it("puts the focus into the input it names", async () => {
    render(
      <>
        <Label htmlFor="org">Organisation name</Label>
        <Input id="org" />
      </>,
    );
    await userEvent.click(screen.getByText("Organisation name"));
    expect(document.activeElement).toBe(screen.getByRole("textbox", { name: "Organisation name" }));
  });

  it.each([
    ["a single press on the text", "text", 1, true],
    ["a double click on the text", "text", 2, false],
    ["a double click inside a control", "control", 2, true],
  ] as const)("%s", (_name, where, detail, keepsDefault) => {
    render(
      <Label>
        <span>Reset word</span>
        <input aria-label="word" defaultValue="RESET" />
      </Label>,
    );
    const target = where === "text" ? screen.getByText("Reset word") : screen.getByRole("textbox");
    expect(fireEvent.mouseDown(target, { detail })).toBe(keepsDefault);
  });
});

import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import {
  AlertDialog,
  AlertDialogAction,
  AlertDialogCancel,
  AlertDialogContent,
  AlertDialogTitle,
} from "./AlertDialog";
import { Dialog, DialogContent, DialogDescription, DialogTitle } from "./Dialog";

// A modal dialog turns off pointer input on the page behind it; the tests press there anyway.
const user = () => userEvent.setup({ pointerEventsCheck: 0 });

function TestDialog(props: {
  open?: boolean;
  onOpenChange?: (open: boolean) => void;
  refuseOutside?: boolean;
}) {
  return (
    <>
      <p>Page behind</p>
      <Dialog open={props.open ?? true} onOpenChange={props.onOpenChange}>
        <DialogContent
          className="sm:max-w-md"
          onInteractOutside={props.refuseOutside ? (event) => event.preventDefault() : undefined}
        >
          <DialogTitle>Update available</DialogTitle>
          <DialogDescription>Version 0.3.0</DialogDescription>
          <button type="button">Install</button>
        </DialogContent>
      </Dialog>
    </>
  );
}

function TestAlertDialog({ onOpenChange }: { onOpenChange: (open: boolean) => void }) {
  return (
    <>
      <p>Page behind</p>
      <AlertDialog open onOpenChange={onOpenChange}>
        <AlertDialogContent aria-describedby={undefined}>
          <AlertDialogTitle>Finish the exam?</AlertDialogTitle>
          <AlertDialogCancel>Keep typing</AlertDialogCancel>
          <AlertDialogAction>Finish</AlertDialogAction>
        </AlertDialogContent>
      </AlertDialog>
    </>
  );
}

describe("dialog", () => {
  it("is named by its title and described by its description", () => {
    render(<TestDialog />);
    const dialog = screen.getByRole("dialog", { name: "Update available" });
    expect(dialog.getAttribute("data-slot")).toBe("dialog-content");
    expect(screen.getByText("Version 0.3.0").id).toBe(dialog.getAttribute("aria-describedby"));
  });

  it("marks its close control as a ghost button of size icon-sm, like every other button", () => {
    render(<TestDialog />);
    const close = screen.getByRole("button", { name: "Close" });
    expect(close.dataset).toMatchObject({
      slot: "dialog-close",
      variant: "ghost",
      size: "icon-sm",
    });
  });

  it("focuses the caller's first control, before its own close control", () => {
    render(<TestDialog />);
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Install" }));
  });

  it("reports Escape, an outside press and the close control as close requests", async () => {
    const onOpenChange = vi.fn();
    const u = user();
    render(<TestDialog onOpenChange={onOpenChange} />);
    await u.keyboard("{Escape}");
    await u.click(screen.getByText("Page behind"));
    await u.click(screen.getByRole("button", { name: "Close" }));
    expect(onOpenChange.mock.calls).toEqual([[false], [false], [false]]);
    expect(screen.getByRole("dialog")).toBeTruthy();
  });

  it("ignores a right-button press and a Ctrl press outside", async () => {
    const onOpenChange = vi.fn();
    const u = user();
    render(<TestDialog onOpenChange={onOpenChange} />);
    const outside = screen.getByText("Page behind");
    await u.pointer({ keys: "[MouseRight]", target: outside });
    await u.keyboard("{Control>}");
    await u.pointer({ keys: "[MouseLeft]", target: outside });
    await u.keyboard("{/Control}");
    expect(onOpenChange).not.toHaveBeenCalled();
  });

  it("lets the caller refuse outside presses", async () => {
    const onOpenChange = vi.fn();
    const u = user();
    render(<TestDialog onOpenChange={onOpenChange} refuseOutside />);
    await u.click(screen.getByText("Page behind"));
    expect(onOpenChange).not.toHaveBeenCalled();
    await u.keyboard("{Escape}");
    expect(onOpenChange).toHaveBeenCalledWith(false);
  });

  it("stays open without onOpenChange", async () => {
    const u = user();
    render(<TestDialog />);
    await u.keyboard("{Escape}");
    await u.click(screen.getByText("Page behind"));
    await u.click(screen.getByRole("button", { name: "Close" }));
    expect(screen.getByRole("dialog", { name: "Update available" })).toBeTruthy();
  });

  it("hides the page behind it while open and leaves no element focused once closed", async () => {
    const { rerender } = render(<TestDialog />);
    expect(screen.getByText("Page behind").closest("[aria-hidden=true]")).not.toBeNull();
    rerender(<TestDialog open={false} />);
    await act(async () => {});
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.activeElement).toBe(document.body);
  });
});

describe("alert dialog", () => {
  it("ignores outside presses and reports Escape, cancel and action", async () => {
    const onOpenChange = vi.fn();
    const u = user();
    render(<TestAlertDialog onOpenChange={onOpenChange} />);
    await u.click(screen.getByText("Page behind"));
    expect(onOpenChange).not.toHaveBeenCalled();
    await u.keyboard("{Escape}");
    await u.click(screen.getByRole("button", { name: "Keep typing" }));
    await u.click(screen.getByRole("button", { name: "Finish" }));
    expect(onOpenChange.mock.calls).toEqual([[false], [false], [false]]);
  });

  it("opens with the focus on its cancel control and has the alertdialog role", () => {
    render(<TestAlertDialog onOpenChange={() => {}} />);
    expect(screen.getByRole("alertdialog", { name: "Finish the exam?" })).toBeTruthy();
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Keep typing" }));
  });
});

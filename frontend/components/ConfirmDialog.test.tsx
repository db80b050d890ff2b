import { useState } from "react";
import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { ConfirmDialog } from "./ConfirmDialog";

function deferred() {
  let resolve!: () => void;
  const promise = new Promise<void>((done) => (resolve = done));
  return { promise, resolve };
}

function renderConfirm(onConfirm: () => Promise<void>, onOpenChange = vi.fn()) {
  render(
    <ConfirmDialog
      open
      onOpenChange={onOpenChange}
      title="Start the test?"
      description="The timer starts at once."
      confirmLabel="Start test"
      onConfirm={onConfirm}
    />,
  );
  return onOpenChange;
}

const buttons = () => ({
  cancel: screen.getByRole("button", { name: "Cancel" }) as HTMLButtonElement,
  confirm: screen.getByRole("button", { name: "Start test" }) as HTMLButtonElement,
});

describe("ConfirmDialog", () => {
  it("ignores Escape while onConfirm runs and passes it on afterwards", async () => {
    const pending = deferred();
    const user = userEvent.setup();
    const onOpenChange = renderConfirm(() => pending.promise);

    await user.click(buttons().confirm);
    expect(buttons().confirm.disabled).toBe(true);
    expect(buttons().cancel.disabled).toBe(true);
    await user.keyboard("{Escape}");
    expect(onOpenChange).not.toHaveBeenCalled();
    expect(screen.getByRole("alertdialog")).toBeTruthy();

    await act(async () => pending.resolve());
    await user.keyboard("{Escape}");
    expect(onOpenChange.mock.calls).toEqual([[false]]);
  });

  it("stays open with both controls enabled again when onConfirm does not close it", async () => {
    const onConfirm = vi.fn(async () => {});
    const user = userEvent.setup();
    const onOpenChange = renderConfirm(onConfirm);

    await user.click(buttons().confirm);
    expect(onConfirm).toHaveBeenCalledTimes(1);
    expect(onOpenChange).not.toHaveBeenCalled();
    expect(screen.getByRole("alertdialog", { name: "Start the test?" })).toBeTruthy();
    expect(buttons().confirm.disabled).toBe(false);
    expect(buttons().cancel.disabled).toBe(false);
  });

  it("enables both controls again and passes the failure on when onConfirm fails", async () => {
    const failure = new Error("database is locked");
    const pending = deferred();
    const onConfirm = vi.fn(async () => {
      await pending.promise;
      throw failure;
    });
    // The failure belongs to the caller: it leaves the click as a rejected promise.
    const passedOn: unknown[] = [];
    const onRejection = (reason: unknown) => passedOn.push(reason);
    process.on("unhandledRejection", onRejection);
    try {
      const user = userEvent.setup();
      const onOpenChange = renderConfirm(onConfirm);
      await user.click(buttons().confirm);
      expect(buttons().confirm.disabled).toBe(true);

      await act(async () => pending.resolve());
      await vi.waitFor(() => expect(passedOn).toEqual([failure]));
      expect(buttons().confirm.disabled).toBe(false);
      expect(buttons().cancel.disabled).toBe(false);
      expect(screen.getByRole("alertdialog")).toBeTruthy();
      await user.keyboard("{Escape}");
      expect(onOpenChange.mock.calls).toEqual([[false]]);
    } finally {
      process.off("unhandledRejection", onRejection);
    }
  });

  it("closes when the caller sets open to false inside onConfirm", async () => {
    function Caller() {
      const [open, setOpen] = useState(true);
      return (
        <ConfirmDialog
          open={open}
          onOpenChange={setOpen}
          title="Delete all data?"
          description="This cannot be undone."
          confirmLabel="Delete"
          destructive
          onConfirm={async () => setOpen(false)}
        />
      );
    }
    const user = userEvent.setup();
    render(<Caller />);
    const confirm = screen.getByRole("button", { name: "Delete" });
    expect(confirm.getAttribute("data-variant")).toBe("destructive");
    await user.click(confirm);
    expect(screen.queryByRole("alertdialog")).toBeNull();
  });

  it("uses the Confirm label and the default variant when none is given", () => {
    render(
      <ConfirmDialog
        open
        onOpenChange={() => {}}
        title="Sure?"
        description=""
        onConfirm={() => {}}
      />,
    );
    const confirm = screen.getByRole("button", { name: "Confirm" });
    expect(confirm.getAttribute("data-variant")).toBe("default");
  });

  it("sends Cancel to onOpenChange when nothing runs", async () => {
    const user = userEvent.setup();
    const onOpenChange = renderConfirm(async () => {});
    await user.click(buttons().cancel);
    expect(onOpenChange.mock.calls).toEqual([[false]]);
  });
});

import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { FakeSqlHost, statements } from "@/testing/fakeSqlHost";
import { demoCandidate } from "@/store";
import { probedState, renderRoute } from "@/testing/renderRoute";
import { DemoScreen } from "./DemoScreen";
import { fakeBridge as bridge } from "@/host/__mocks__/bridge";
import { refuseDrops } from "@/app/refusedDrops";

vi.mock("@/host/bridge");

// One host for the file: the store keeps its database handle for the page's life.
const host = new FakeSqlHost();
host.tableExists = true;

beforeEach(() => {
  bridge.invoke = host.invoke;
  host.rows.clear();
  host.calls.length = 0;
});

function openDemo() {
  return renderRoute(<DemoScreen />, { path: "/demo", routes: { "/exam": "Exam" } });
}

const chooser = () => screen.getByLabelText<HTMLInputElement>("Question paper file");
const startButton = () => screen.getByRole<HTMLButtonElement>("button", { name: "Start test" });
const caption = () => screen.getByTestId("paper-preview").previousElementSibling?.textContent;
const paperWrites = () =>
  host.statements().filter((statement) => statement.query === statements.upsertPaper);

function choose(file: File) {
  fireEvent.change(chooser(), { target: { files: [file] } });
}

function fileOf(name: string, ...content: number[]) {
  return new File([new Uint8Array(content)], name, { type: "text/plain" });
}

const ascii = (text: string) => [...text].map((char) => char.charCodeAt(0));

async function opened() {
  openDemo();
  await screen.findByText("Sample paper - Indian Constitution · 422 characters");
}

describe("opening", () => {
  it("shows the built-in English paper with its length and enables the start", async () => {
    openDemo();
    // Until the papers arrive there is nothing to start.
    expect(screen.getByText("No English demo paper yet. Load a .txt file above.")).toBeTruthy();
    expect(startButton().disabled).toBe(true);
    await screen.findByText("Sample paper - Indian Constitution · 422 characters");
    expect(caption()).toBe("Sample paper - Indian Constitution · 422 characters");
    expect(startButton().disabled).toBe(false);
  });

  it("disables the start when Hindi is selected without a paper", async () => {
    await opened();
    fireEvent.click(screen.getByRole("button", { name: "Hindi" }));
    expect(screen.getByText("No Hindi demo paper yet. Load a .txt file above.")).toBeTruthy();
    expect(startButton().disabled).toBe(true);
    expect(screen.getByText("Medium:").parentElement?.textContent).toBe("Medium: Hindi");
  });

  it("reports papers that cannot be read and keeps none", async () => {
    host.failOnce("plugin:sql|select", "error returned from database: (code: 1) disk I/O error");
    openDemo();
    await screen.findByText(
      "Could not load demo papers: error returned from database: (code: 1) disk I/O error",
    );
    expect(startButton().disabled).toBe(true);
  });
});

describe("loading a paper file", () => {
  it("stores a windows-1252 file under the selected language and shows it", async () => {
    await opened();
    fireEvent.click(screen.getByRole("button", { name: "Hindi" }));
    choose(fileOf("Paper.TXT", ...ascii("Vkbi\r\n"), 0x80, 0x81, 0xa0));
    await screen.findByText("Hindi demo paper loaded: Paper");
    expect(paperWrites()).toEqual([
      {
        query: statements.upsertPaper,
        values: [
          "demo_paper_hindi",
          JSON.stringify({ name: "Paper", content: "Vkbi\r\n\u20ac\u0081\u00a0" }),
        ],
      },
    ]);
    expect(caption()).toBe("Paper · 9 characters");
    const preview = screen.getByTestId("paper-preview");
    expect(preview.style.fontFamily).toContain("Devlys 010");
    expect(preview.style.fontSize).toBe("1.25rem");
    expect(startButton().disabled).toBe(false);
  });

  it("counts a character outside the basic plane as two", async () => {
    await opened();
    choose(fileOf("emoji.txt", 0xef, 0xbb, 0xbf, 0x61, 0xf0, 0x9f, 0x98, 0x80));
    await screen.findByText("English demo paper loaded: emoji");
    expect(caption()).toBe("emoji · 3 characters");
  });

  it.each([
    ["a file of 0 bytes", fileOf("empty.txt")],
    ["blanks, tabs, line ends and 0xA0 only", fileOf("blank.txt", 0x20, 0x09, 0x0d, 0x0a, 0xa0)],
  ])("refuses %s and keeps the earlier paper", async (_name, file) => {
    await opened();
    const before = chooser();
    choose(file);
    await screen.findByText("The question paper is empty.");
    expect(paperWrites()).toEqual([]);
    expect(caption()).toBe("Sample paper - Indian Constitution · 422 characters");
    // A fresh, empty chooser took the old one's place.
    await waitFor(() => expect(chooser()).not.toBe(before));
    expect(chooser().files?.length ?? 0).toBe(0);
  });

  it("stores the same file twice when it is chosen twice", async () => {
    await opened();
    const file = fileOf("notes", ...ascii("one two"));
    choose(file);
    await screen.findByText("English demo paper loaded: notes");
    fireEvent.click(screen.getByRole("button", { name: "Dismiss" }));
    await waitFor(() => expect(screen.queryByText(/demo paper loaded/)).toBeNull());
    choose(file);
    await screen.findByText("English demo paper loaded: notes");
    expect(paperWrites()).toHaveLength(2);
  });

  it("keeps the chooser and the success text when the file cannot be read", async () => {
    await opened();
    choose(fileOf("a.txt.txt", ...ascii("first")));
    await screen.findByText("English demo paper loaded: a.txt");
    const unreadable = fileOf("locked.txt", ...ascii("x"));
    Object.defineProperty(unreadable, "arrayBuffer", {
      value: () => Promise.reject(new DOMException("denied", "NotReadableError")),
    });
    const before = chooser();
    choose(unreadable);
    await screen.findByText("Could not read the selected file.");
    expect(screen.getByText("English demo paper loaded: a.txt")).toBeTruthy();
    expect(chooser()).toBe(before);
    expect(paperWrites()).toHaveLength(1);
  });

  it("shows the store's text when storing fails", async () => {
    await opened();
    host.failOnce("plugin:sql|execute", "error returned from database: (code: 8) readonly");
    choose(fileOf(".txt", ...ascii("x")));
    await screen.findByText("error returned from database: (code: 8) readonly");
    expect(screen.queryByText(/demo paper loaded/)).toBeNull();
  });

  it("shows both texts when the paper is stored but cannot be read back", async () => {
    await opened();
    host.failOnce("plugin:sql|select", "database is locked");
    choose(fileOf("second.txt", ...ascii("second paper")));
    await screen.findByText("English demo paper loaded: second");
    expect(screen.getByText("Could not load demo papers: database is locked")).toBeTruthy();
    expect(caption()).toBe("Sample paper - Indian Constitution · 422 characters");
  });
});

describe("dropping a paper file", () => {
  // A file dragged from another program, as the web view shows it to the page; answers whether
  // the page cancelled the drop.
  function dropFileOn(target: Element) {
    const event = new Event("drop", { bubbles: true, cancelable: true });
    const dataTransfer = { types: ["text/uri-list"], dropEffect: "copy", getData: () => "" };
    Object.defineProperty(event, "dataTransfer", { value: dataTransfer });
    target.dispatchEvent(event);
    return event.defaultPrevented;
  }

  it("leaves a file dropped on the chooser to it, to be read as a chosen one, and refuses it beside", async () => {
    const stopRefusing = refuseDrops(document);
    try {
      await opened();
      expect(dropFileOn(chooser())).toBe(false);
      for (const beside of [
        chooser().parentElement!,
        screen.getByRole("button", { name: "English" }),
        screen.getByTestId("paper-preview"),
        screen.getByRole("heading", { name: "Demo" }),
      ]) {
        expect(dropFileOn(beside)).toBe(true);
      }
      // What the web view does with the drop it was left: the file becomes the chooser's choice.
      const before = chooser();
      choose(fileOf("dropped.TXT", ...ascii("dropped paper")));
      await screen.findByText("English demo paper loaded: dropped");
      expect(caption()).toBe("dropped · 13 characters");
      await waitFor(() => expect(chooser()).not.toBe(before));
    } finally {
      stopRefusing();
    }
  });
});

describe("starting", () => {
  it("leaves everything as it was on Cancel", async () => {
    await opened();
    fireEvent.click(startButton());
    const dialog = screen.getByRole("alertdialog", { name: "Start the demo test?" });
    expect(
      within(dialog).getByText(
        'English paper "Sample paper - Indian Constitution", 5 minutes. The timer starts immediately.',
      ),
    ).toBeTruthy();
    fireEvent.click(within(dialog).getByRole("button", { name: "Cancel" }));
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(screen.queryByRole("heading", { name: "Exam" })).toBeNull();
  });

  it("opens the exam with a new session", async () => {
    await opened();
    fireEvent.click(startButton());
    const dialog = screen.getByRole("alertdialog");
    await act(async () => {
      fireEvent.click(within(dialog).getByRole("button", { name: "Start test" }));
    });
    expect(screen.getByRole("heading", { name: "Exam" })).toBeTruthy();
    expect(probedState()).toEqual({
      demo: {
        candidate: demoCandidate("English"),
        content: expect.stringMatching(/^What makes the Indian Constitution/),
        minutes: 5,
        paperName: "Sample paper - Indian Constitution",
      },
    });
  });
});

import { act, fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBridge } from "@/host/__mocks__/bridge";
import { defaultSettings, demoCandidate, devlysFontStack } from "@/store";
import { probedState, renderRoute } from "@/testing/renderRoute";
import type { AnswerSheetData } from "@/sheet/layout";
import { prepareAnswerSheet, renderAnswerSheetPdf } from "@/sheet/pdf";
import { CompletedScreen } from "./CompletedScreen";

vi.mock("@/host/bridge");
vi.mock("@/sheet/pdf", () => ({ renderAnswerSheetPdf: vi.fn(), prepareAnswerSheet: vi.fn() }));

const saveLabel = "Save Answer Sheet (PDF)";

/** The completion screen's navigation state; a null typed text leaves the entry out. */
function state(language = "English", typedText: string | null = "the cat sat") {
  return {
    demo: {
      candidate: demoCandidate(language),
      content: "the cat sat",
      minutes: 5,
      paperName: "Cats",
    },
    ...(typedText === null ? {} : { typedText }),
  };
}

function open(routeState: unknown) {
  return renderRoute(<CompletedScreen />, {
    path: "/completed",
    state: routeState,
    history: ["/before"],
    routes: { "/before": "Before", "/": "Home", "/demo": "Demo" },
    settings: { ...defaultSettings, organization_name: "Vornik Centre" },
  });
}

// One host answer per call, in order; each a value or a thrown text.
type Answer = { value: unknown } | { fail: string } | { wait: Promise<unknown> };
function hostAnswers(...answers: Answer[]) {
  const calls: string[] = [];
  fakeBridge.invoke = async (name) => {
    calls.push(name);
    const answer = answers.shift();
    if (!answer) throw new Error(`unexpected call ${name}`);
    if ("fail" in answer) throw answer.fail;
    if ("wait" in answer) return answer.wait;
    return answer.value;
  };
  return calls;
}

const saveButton = () => screen.getByRole("button", { name: /PDF|Save Again|Generating/ });

async function pressSave() {
  await act(async () => fireEvent.click(saveButton()));
}

let consoleError: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  vi.mocked(renderAnswerSheetPdf).mockResolvedValue({
    output: () => new Uint8Array([37, 80, 68, 70]).buffer,
  } as never);
  consoleError = vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  consoleError.mockRestore();
  vi.mocked(renderAnswerSheetPdf).mockReset();
});

describe("opened without a session", () => {
  it("replaces itself with the home screen", async () => {
    open(undefined);
    expect(screen.getByRole("heading", { name: "Home" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "history back" }));
    expect(screen.getByRole("heading", { name: "Before" })).toBeTruthy();
  });
});

describe("content", () => {
  // How the box draws the text (blanks and line breaks kept, its font and size) is checked in
  // the real window (tests/e2e/sheet.test.mjs).
  it("thanks the candidate and shows the typed text exactly", () => {
    open(state("English", "  two  blanks\n\tand a tab"));
    expect(screen.getByText("Test Submitted")).toBeTruthy();
    expect(screen.getByText("Thank you, Demo Candidate. Your demo test is complete.")).toBeTruthy();
    const box = screen.getByTestId("typed-text");
    expect(box.textContent).toBe("  two  blanks\n\tand a tab");
  });

  it("draws Hindi typed text in the DevLys fonts", () => {
    open(state("Hindi", "Hkkjr"));
    const box = screen.getByTestId("typed-text");
    // The style reads back with the family names in double quotes.
    expect(box.style.fontFamily.replaceAll('"', "'")).toBe(devlysFontStack);
  });

  it.each([
    ["empty", "", false],
    ["absent", null, false],
    ["blanks only", "   ", true],
  ])("with typed text %s shows the box: %s", (_name, typedText, boxShown) => {
    open(state("English", typedText));
    expect(screen.queryByTestId("typed-text") !== null).toBe(boxShown);
    expect(screen.queryByText("No text was typed.") !== null).toBe(!boxShown);
  });

  it("without a candidate says the test is complete and cannot save", () => {
    open({ demo: { content: "x", minutes: 5, paperName: "P" }, typedText: "x" });
    expect(screen.getByText("The demo test is complete.")).toBeTruthy();
    expect((saveButton() as HTMLButtonElement).disabled).toBe(true);
  });

  it('"Back to Demo" opens the set-up screen without state', () => {
    open(state());
    fireEvent.click(screen.getByRole("button", { name: "Back to Demo" }));
    expect(screen.getByRole("heading", { name: "Demo" })).toBeTruthy();
    expect(probedState()).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "history back" }));
    expect(screen.getByText("Test Submitted")).toBeTruthy();
  });
});

describe("getting the first save ready", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    vi.useRealTimers();
    vi.mocked(prepareAnswerSheet).mockReset();
  });

  it("loads the PDF writer and the fonts once the screen is drawn, before any click", () => {
    open(state());
    // Not while the screen is being drawn: after its first frame.
    expect(prepareAnswerSheet).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(100));
    expect(prepareAnswerSheet).toHaveBeenCalledTimes(1);
    act(() => vi.advanceTimersByTime(10000));
    expect(prepareAnswerSheet).toHaveBeenCalledTimes(1);
  });

  it("loads nothing for a screen that cannot save", () => {
    open({ demo: { content: "x", minutes: 5, paperName: "P" }, typedText: "x" });
    act(() => vi.advanceTimersByTime(100));
    expect(prepareAnswerSheet).not.toHaveBeenCalled();
  });
});

describe("saving", () => {
  it("composes a fresh record, saves it and shows the path; the label turns Save Again", async () => {
    let choose!: (path: unknown) => void;
    const calls = hostAnswers(
      { wait: new Promise((resolve) => (choose = resolve)) },
      { value: null },
    );
    open(state("English", "typed words"));
    await pressSave();
    expect(saveButton().textContent).toBe("Generating PDF…");
    expect((saveButton() as HTMLButtonElement).disabled).toBe(true);
    await act(async () => choose("/home/user/001_Demo_Candidate.pdf"));

    expect(calls).toEqual(["plugin:dialog|save", "plugin:fs|write_file"]);
    const success = screen.getByTestId("save-success");
    expect(success.textContent).toBe("Answer sheet saved./home/user/001_Demo_Candidate.pdf");
    expect(success.getAttribute("role")).toBeNull();
    expect(saveButton().textContent).toBe("Save Again");

    const [record] = vi.mocked(renderAnswerSheetPdf).mock.calls[0] as [AnswerSheetData];
    expect(record).toEqual({
      organizationName: "Vornik Centre",
      testName: "Cats",
      testDate: expect.stringMatching(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/),
      completedOn: expect.stringMatching(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/),
      rollNumber: "001",
      candidateName: "Demo Candidate",
      candidateNameHindi: demoCandidate("English").name_hindi,
      batchName: "Demo Batch",
      language: "English",
      typedText: "typed words",
    });
    expect(Date.parse(record.completedOn)).toBeGreaterThanOrEqual(Date.parse(record.testDate));
    expect(consoleError).not.toHaveBeenCalled();
  });

  it("a cancelled save clears the earlier box and label, writes nothing and logs nothing", async () => {
    const calls = hostAnswers({ value: "/tmp/a.pdf" }, { value: null }, { value: null });
    open(state());
    await pressSave();
    expect(saveButton().textContent).toBe("Save Again");
    await pressSave();
    expect(calls).toEqual(["plugin:dialog|save", "plugin:fs|write_file", "plugin:dialog|save"]);
    expect(screen.queryByTestId("save-success")).toBeNull();
    expect(screen.queryByTestId("save-error")).toBeNull();
    expect(saveButton().textContent).toBe(saveLabel);
    expect(consoleError).not.toHaveBeenCalled();
  });

  it("shows a failed write in the red box and logs it; the next press starts afresh", async () => {
    const failure = "failed to open file at path: /tmp/a.pdf with error: Permission denied";
    hostAnswers(
      { value: "/tmp/a.pdf" },
      { fail: failure },
      { value: "/tmp/b.pdf" },
      { value: null },
    );
    open(state());
    await pressSave();
    const error = screen.getByTestId("save-error");
    expect(error.textContent).toBe(`Could not save the PDF: ${failure}`);
    expect(error.getAttribute("role")).toBeNull();
    expect(saveButton().textContent).toBe(saveLabel);
    expect(consoleError).toHaveBeenCalledWith("Failed to generate PDF:", failure);

    await pressSave();
    expect(screen.queryByTestId("save-error")).toBeNull();
    expect(screen.getByTestId("save-success").textContent).toContain("/tmp/b.pdf");
    expect(vi.mocked(renderAnswerSheetPdf)).toHaveBeenCalledTimes(2);
  });

  it("shows a failure to compose the sheet the same way, without opening the dialog", async () => {
    const calls = hostAnswers();
    vi.mocked(renderAnswerSheetPdf).mockRejectedValueOnce(new Error("Canvas is not available"));
    open(state());
    await pressSave();
    expect(screen.getByTestId("save-error").textContent).toBe(
      "Could not save the PDF: Canvas is not available",
    );
    expect(calls).toEqual([]);
  });
});

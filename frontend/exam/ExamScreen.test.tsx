import { act, fireEvent, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { defaultSettings, demoCandidate } from "@/store";
import { probedState, renderRoute } from "@/testing/renderRoute";
import { ExamScreen } from "./ExamScreen";
import type { ExamSession } from "./session";

function session(language = "English", minutes = 5): ExamSession {
  return {
    candidate: demoCandidate(language),
    content: "the cat sat on the mat",
    minutes,
    paperName: "Cats",
  };
}

function openExam(state: unknown, settings = defaultSettings) {
  return renderRoute(<ExamScreen />, {
    path: "/exam",
    state,
    history: ["/before"],
    routes: { "/before": "Before", "/": "Home", "/completed": "Completed" },
    settings,
  });
}

const clock = () => screen.getByTestId("timer-ring").textContent?.replace("left", "");
const arc = () => screen.getByTestId("timer-arc");
// Hidden from assistive technology while a dialog is open, but still there.
const typingBox = () =>
  screen.getByRole<HTMLTextAreaElement>("textbox", { name: "Typing box", hidden: true });
const pauseButton = () => screen.getByRole("button", { name: /^(Pause|Resume)$/ });

function seconds(count: number) {
  act(() => vi.advanceTimersByTime(count * 1000));
}

function press(name: string | RegExp) {
  act(() => fireEvent.click(screen.getByRole("button", { name })));
}

function finishEarly() {
  press("Finish Exam");
  press("Yes, Finish Now");
}

function type(text: string) {
  act(() => fireEvent.change(typingBox(), { target: { value: text } }));
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("without a session", () => {
  it.each([
    ["no state", undefined],
    ["no demo entry", { other: 1 }],
    ["a malformed session", { demo: { candidate: null, content: "x", minutes: 5 } }],
  ])("shows the home screen in place of the exam (%s)", (_name, state) => {
    openExam(state);
    expect(screen.queryByTestId("timer-ring")).toBeNull();
    // The exam entry was replaced, so going back skips it.
    expect(screen.getByRole("heading", { name: "Home" })).toBeTruthy();
    press("history back");
    expect(screen.getByRole("heading", { name: "Before" })).toBeTruthy();
  });
});

describe("countdown", () => {
  it("starts at 05:00 on a full green ring and shows 04:59 a second later", () => {
    openExam({ demo: session() });
    expect(clock()).toBe("05:00");
    expect(arc().getAttribute("stroke")).toBe("#22c55e");
    expect(Number(arc().getAttribute("stroke-dashoffset"))).toBe(0);
    seconds(1);
    expect(clock()).toBe("04:59");
  });

  it("draws the arc for the remaining fraction", () => {
    openExam({ demo: session() });
    seconds(75);
    // The last second's sweep is just starting; its step at a quarter second is drawn, then
    // the ring stands a quarter of the way round as the next tick comes.
    act(() => vi.advanceTimersByTime(999));
    const circumference = 2 * Math.PI * 42;
    expect(Number(arc().getAttribute("stroke-dashoffset"))).toBeCloseTo(circumference * 0.25);
  });

  it("holds while paused and drops the part-second on each pause and resume", () => {
    openExam({ demo: session() });
    act(() => vi.advanceTimersByTime(600));
    press("Pause");
    seconds(10);
    expect(clock()).toBe("05:00");
    expect(screen.getByText("Exam paused. Click the play button to resume.")).toBeTruthy();
    expect(typingBox().disabled).toBe(true);
    act(() => vi.advanceTimersByTime(600));
    press("Resume");
    act(() => vi.advanceTimersByTime(999));
    expect(clock()).toBe("05:00");
    act(() => vi.advanceTimersByTime(1));
    expect(clock()).toBe("04:59");
    expect(screen.queryByText("Exam paused. Click the play button to resume.")).toBeNull();
  });

  it("puts the focus back into the typing box after resuming", () => {
    openExam({ demo: session() });
    expect(document.activeElement).toBe(typingBox());
    press("Pause");
    act(() => pauseButton().focus());
    press("Resume");
    expect(typingBox().disabled).toBe(false);
    act(() => vi.advanceTimersByTime(0));
    expect(document.activeElement).toBe(typingBox());
  });
});

describe("submission", () => {
  it("submits once when the time runs out while the finish confirmation is open", () => {
    openExam({ demo: session("English", 1) });
    press("Finish Exam");
    expect(screen.getByRole("alertdialog", { name: "Finish exam early?" })).toBeTruthy();
    seconds(60);
    expect(clock()).toBe("00:00");
    expect(screen.getAllByRole("dialog", { name: "Exam Completed" })).toHaveLength(1);
    // The confirmation stays below the completion dialog; confirming it now changes nothing.
    act(() => fireEvent.click(screen.getByText("Yes, Finish Now")));
    expect(screen.getAllByRole("dialog", { name: "Exam Completed" })).toHaveLength(1);
    seconds(5);
    expect(clock()).toBe("00:00");
    press("OK");
    expect(screen.getByRole("heading", { name: "Completed" })).toBeTruthy();
    expect(probedState()).toMatchObject({ typedText: "" });
  });

  it("finishes while paused, keeping the banner and the remaining time", () => {
    openExam({ demo: session() });
    seconds(3);
    press("Pause");
    finishEarly();
    const dialog = screen.getByRole("dialog", { name: "Exam Completed" });
    expect(dialog.textContent).toContain("Demo Candidate's demo test has been submitted.");
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "OK" }));
    expect(screen.getByText("Exam paused. Click the play button to resume.")).toBeTruthy();
    seconds(5);
    expect(clock()).toBe("04:57");
    expect(typingBox().disabled).toBe(true);
  });

  it("keeps the completion dialog open on Escape", () => {
    openExam({ demo: session() });
    finishEarly();
    act(() => fireEvent.keyDown(document.activeElement!, { key: "Escape" }));
    expect(screen.getByRole("dialog", { name: "Exam Completed" })).toBeTruthy();
  });

  it("hands the typed text over exactly as typed", () => {
    const typed = "the  cat\nsat\n\non the  \n\tma";
    openExam({ demo: session() });
    type(typed);
    finishEarly();
    press("OK");
    expect(probedState()).toEqual({
      demo: session(),
      typedText: typed,
    });
  });

  it("leaves the finish confirmation on Cancel without submitting", () => {
    openExam({ demo: session() });
    press("Finish Exam");
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Cancel" }));
    press("Cancel");
    expect(screen.queryByRole("alertdialog")).toBeNull();
    // No control takes the focus back; the candidate clicks into the box to go on.
    expect(document.activeElement).toBe(document.body);
    expect(screen.queryByRole("dialog")).toBeNull();
    seconds(1);
    expect(clock()).toBe("04:59");
  });
});

describe("blocked actions", () => {
  it.each(["copy", "cut", "paste", "contextMenu", "dragStart"] as const)(
    "prevents %s in the box, on the passage and in the header",
    (name) => {
      openExam({ demo: session() });
      for (const target of [typingBox(), screen.getByText("c"), screen.getByText("Candidate")]) {
        expect(fireEvent[name](target)).toBe(false);
      }
    },
  );

  it("keeps typing, deleting, editing earlier text and line breaks", async () => {
    // Real timers: user-event waits between keys on them.
    vi.useRealTimers();
    const user = userEvent.setup();
    openExam({ demo: session() });
    await user.type(typingBox(), "the cat{Enter}sx{Backspace}at");
    // Earlier text edited: its first letter selected and typed over.
    act(() => typingBox().setSelectionRange(0, 1));
    await user.keyboard("T");
    finishEarly();
    press("OK");
    expect(probedState()).toMatchObject({ typedText: "The cat\nsat" });
  });
});

describe("layout by language", () => {
  it("shows the DevLys hint, placeholder and text size for Hindi", () => {
    openExam({ demo: session("Hindi") }, { ...defaultSettings, hindi_font_size: 40 });
    expect(
      screen.getByText("Type in Devlys 010 — the question above shows the Devanagari target."),
    ).toBeTruthy();
    expect(typingBox().placeholder).toBe("Vkbi djsa ---");
    expect(typingBox().style.fontSize).toBe("40px");
    expect(typingBox().style.fontFamily).toContain("Devlys 010");
  });

  it("shows the header fields and no hint for English", () => {
    openExam({ demo: session() }, { ...defaultSettings, english_font_size: 30 });
    expect(screen.queryByText(/Type in Devlys 010/)).toBeNull();
    expect(typingBox().placeholder).toBe("Start typing here...");
    expect(typingBox().style.fontSize).toBe("30px");
    expect(typingBox().getAttribute("spellcheck")).toBe("false");
    expect(typingBox().getAttribute("autocorrect")).toBe("off");
    expect(typingBox().getAttribute("autocapitalize")).toBe("off");
    expect(screen.getByText("Demo Test — Demo Batch")).toBeTruthy();
    expect(screen.getByText("(Roll No. 001)")).toBeTruthy();
    expect(screen.getByText("English")).toBeTruthy();
  });
});

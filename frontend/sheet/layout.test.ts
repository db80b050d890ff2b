// @vitest-environment node
import { beforeAll, describe, expect, it } from "vitest";
import { devlysFontStack } from "@/store";
import { sheetColors, sheetFontStack } from "./composer";
import {
  buildAnswerSheet,
  sheetDate,
  sheetLabels,
  sheetTime,
  type AnswerSheetData,
} from "./layout";
import { recordingCanvas } from "./testing/nodeCanvas";
import { sampleSheet } from "./testing/sampleSheet";

beforeAll(() => {
  // The sheet prints dates in the computer's zone.
  process.env.TZ = "Asia/Kolkata";
});

const record = sampleSheet;

const now = new Date("2026-01-05T03:36:09.000Z");

function layOut(data: AnswerSheetData) {
  const canvas = recordingCanvas();
  const pages = buildAnswerSheet(data, { createSurface: canvas.createSurface, now });
  const texts = canvas.texts();
  const textOf = (text: string) => texts.find((call) => call.text === text);
  const rect = (colour: string, op = "fillRect") =>
    canvas.calls.find(
      (call) =>
        call.op === op && (op === "fillRect" ? call.fillStyle : call.strokeStyle) === colour,
    );
  return { pages, texts, textOf, rect, canvas };
}

describe("first page", () => {
  it.each([
    ["with an organisation name", "Vornik Centre", 0],
    ["without one", "", 46],
  ])("places every element where it belongs (%s)", (_name, organizationName, shift) => {
    const { textOf, rect } = layOut(record({ organizationName }));
    if (organizationName) expect(textOf("Vornik Centre")?.y).toBe(96);
    else expect(textOf("")).toBeUndefined();
    expect(textOf("Indian Constitution")?.y).toBeCloseTo(142 - shift, 6);
    expect(textOf("Typing Test Answer Sheet")?.y).toBeCloseTo(203.6 - shift, 6);
    expect(rect(sheetColors.line)?.args[1]).toBeCloseTo(254.6 - shift, 6);
    expect(rect(sheetColors.headBg)?.args[1]).toBeCloseTo(286.6 - shift, 6);
    expect(textOf("Typed Answer")?.y).toBeCloseTo(462.6 - shift, 6);
    expect(rect(sheetColors.boxBg)?.args[1]).toBeCloseTo(515.6 - shift, 6);
  });

  it("draws the heading in its sizes, weights, colours and alignment", () => {
    const { textOf } = layOut(record());
    expect(textOf("Vornik Centre")).toMatchObject({
      font: `400 28px ${sheetFontStack}`,
      fillStyle: sheetColors.soft,
      textAlign: "center",
      x: 794,
    });
    expect(textOf("Indian Constitution")).toMatchObject({
      font: `700 44px ${sheetFontStack}`,
      fillStyle: sheetColors.text,
      textAlign: "center",
    });
    expect(textOf("Typing Test Answer Sheet")).toMatchObject({
      font: `400 26px ${sheetFontStack}`,
      fillStyle: sheetColors.muted,
    });
    expect(textOf("Typed Answer")).toMatchObject({
      font: `700 30px ${sheetFontStack}`,
      textAlign: "left",
      x: 96,
    });
  });
});

describe("details", () => {
  const cells = (data: AnswerSheetData) => {
    const { texts, rect } = layOut(data);
    const headerY = rect(sheetColors.headBg)!.args[1] as number;
    const inRow = (y: number) =>
      texts.filter((call) => Math.abs(call.y - y) < 1e-6).map((call) => call.text);
    return { labels: inRow(headerY + 16), values: inRow(headerY + 84) };
  };

  it("fills the six columns of an English sheet", () => {
    expect(cells(record())).toEqual({
      labels: ["Date", "Time", "Roll No.", "Name", "Medium", "Batch"],
      values: ["5/1/2026", "09:05 am", "001", "Demo Candidate", "English", "Demo Batch"],
    });
  });

  it('prints "—" for an empty batch and "Typing Test" for an empty title', () => {
    const data = record({ batchName: "", testName: "" });
    expect(cells(data).values.at(-1)).toBe("—");
    expect(layOut(data).textOf("Typing Test")?.font).toBe(`700 44px ${sheetFontStack}`);
  });

  it("leaves the date and time cells empty without their moments", () => {
    expect(cells(record({ testDate: "", completedOn: "" })).values.slice(0, 2)).toEqual(["", ""]);
    expect(sheetDate("")).toBe("");
    expect(sheetTime("")).toBe("");
  });

  it.each([
    ["2026-01-05T03:35:07.000Z", "5/1/2026", "09:05 am"],
    ["2026-12-31T16:15:00.000Z", "31/12/2026", "09:45 pm"],
    ["2026-03-01T18:30:00.000Z", "2/3/2026", "12:00 am"],
  ])("formats %s as %s, %s in the computer's zone", (iso, date, time) => {
    expect([sheetDate(iso), sheetTime(iso)]).toEqual([date, time]);
  });
});

describe("labels", () => {
  it.each(["Hindi", "hindi", "HINDI", "hInDi"])("are Hindi for %j", (language) => {
    const { textOf } = layOut(record({ language, typedText: "Hkkjr" }));
    for (const key of ["subtitle", "typed", "declarationTitle", "hindi"] as const) {
      expect(textOf(sheetLabels.hi[key]), key).toBeDefined();
    }
    expect(textOf("डेमो अभ्यर्थी")).toBeDefined();
    expect(textOf(`${sheetLabels.hi.name}: डेमो अभ्यर्थी`)).toBeDefined();
    expect(textOf(sheetLabels.hi.signature)?.fillStyle).toBe(sheetColors.muted);
  });

  it.each(["English", "english", "Tamil", ""])("are English for %j", (language) => {
    const { textOf } = layOut(record({ language }));
    expect(textOf("Typing Test Answer Sheet")).toBeDefined();
    expect(textOf("English")).toBeDefined();
  });

  it("fall back to the English name on a Hindi sheet without a Hindi name", () => {
    const { textOf } = layOut(record({ language: "Hindi", candidateNameHindi: "" }));
    expect(textOf(`${sheetLabels.hi.name}: Demo Candidate`)).toBeDefined();
  });

  it("end with the signatures and the footer of the layout's moment", () => {
    const { texts } = layOut(record());
    expect(texts.slice(-4).map(({ text, fillStyle }) => [text, fillStyle])).toEqual([
      ["Signature", sheetColors.muted],
      ["Name: Demo Candidate", sheetColors.text],
      ["Roll No.: 001", sheetColors.text],
      ["Generated on 5/1/2026, 9:06:09 am · Vornik Demo", sheetColors.faint],
    ]);
    expect(texts.at(-1)).toMatchObject({ font: `400 20px ${sheetFontStack}`, textAlign: "center" });
  });
});

describe("answer box", () => {
  it.each([
    ["English", "", "(No text typed)", `400 30px 'Courier New', monospace`],
    ["English", "typed", "typed", `400 30px 'Courier New', monospace`],
    ["Hindi", "", "(कोई पाठ टंकित नहीं किया गया)", `400 44px ${sheetFontStack}`],
    ["Hindi", "Hkkjr", "Hkkjr", `400 44px ${devlysFontStack}`],
  ])("of a %s sheet with %j shows %j in %s", (language, typedText, shown, font) => {
    const { textOf, rect } = layOut(record({ language, typedText }));
    expect(textOf(shown)?.font).toBe(font);
    expect(rect(sheetColors.boxBg)?.args[3]).toBe(360);
  });

  it("steps Hindi lines by 70.4 px", () => {
    const { texts } = layOut(record({ language: "Hindi", typedText: "Hkkjr\nns'k" }));
    const [first, second] = texts.filter((call) => call.font.includes("Devlys"));
    expect(second.y - first.y).toBeCloseTo(70.4, 6);
  });

  it("carries a 40-line English answer over to a second page with the rest of the sheet", () => {
    const typedText = Array.from({ length: 40 }, (_, k) => `typed line ${k + 1}`).join("\n");
    const { pages, texts } = layOut(record({ typedText }));
    expect(pages).toHaveLength(2);
    const boxLines = (page: number) =>
      texts.filter((call) => call.page === page && call.text.startsWith("typed line")).length;
    expect([boxLines(1), boxLines(2)]).toEqual([33, 7]);
    const onPage2 = texts.filter((call) => call.page === 2).map((call) => call.text);
    expect(onPage2).toContain("Candidate Declaration");
    expect(onPage2).toContain("Roll No.: 001");
    expect(onPage2.at(-1)).toMatch(/^Generated on /);
  });
});

// @vitest-environment node
import { createCanvas } from "@napi-rs/canvas";
import { describe, expect, it } from "vitest";
import { SheetComposer, sheetColors, sheetFontStack } from "./composer";
import { recordingCanvas, registerSheetFonts } from "./testing/nodeCanvas";

function composer(options?: { failAt?: number }) {
  const canvas = recordingCanvas(options);
  return { sheet: new SheetComposer(canvas.createSurface), canvas };
}

const rects = (canvas: ReturnType<typeof recordingCanvas>, colour: string, op = "fillRect") =>
  canvas.calls
    .filter(
      (call) =>
        call.op === op && (op === "fillRect" ? call.fillStyle : call.strokeStyle) === colour,
    )
    .map((call) => ({
      page: call.page,
      x: call.args[0],
      y: call.args[1],
      width: call.args[2],
      height: call.args[3],
    }));

describe("pages", () => {
  it("start white with the top baseline and y at 96", () => {
    const { sheet, canvas } = composer();
    expect(sheet.pages).toHaveLength(1);
    expect(sheet.y).toBe(96);
    expect(canvas.calls[0]).toMatchObject({
      op: "fillRect",
      args: [0, 0, 1588, 2246],
      fillStyle: "#ffffff",
    });
    expect(sheet.ctx.textBaseline).toBe("top");
  });

  it.each([
    ["at creation", 1],
    ["at a page change", 2],
  ])("fail without a drawing context (%s)", (_name, failAt) => {
    expect(() => {
      const { sheet } = composer({ failAt });
      sheet.newPage();
    }).toThrow("Canvas is not available");
  });

  it("ensure keeps a height that reaches 2150 exactly and starts a page for one pixel more", () => {
    const { sheet } = composer();
    sheet.y = 150;
    sheet.ensure(2000);
    expect([sheet.pages.length, sheet.y]).toEqual([1, 150]);
    sheet.ensure(2001);
    expect([sheet.pages.length, sheet.y]).toEqual([2, 96]);
  });
});

describe("text", () => {
  it("continues on a new page with the same font, colour and alignment", () => {
    const { sheet, canvas } = composer();
    // Room for three 36-px lines above the bottom limit.
    sheet.y = 2150 - 3 * 36;
    sheet.text("one\ntwo\nthree\nfour\nfive", {
      size: 12,
      weight: 700,
      color: sheetColors.soft,
      align: "center",
      gapAfter: 5,
    });
    const lines = canvas.texts();
    expect(lines.map(({ text, page, y }) => [text, page, y])).toEqual([
      ["one", 1, 2042],
      ["two", 1, 2078],
      ["three", 1, 2114],
      ["four", 2, 96],
      ["five", 2, 132],
    ]);
    for (const line of lines) {
      expect(line).toMatchObject({
        x: 794,
        font: `700 24px ${sheetFontStack}`,
        fillStyle: sheetColors.soft,
        textAlign: "center",
        textBaseline: "top",
      });
    }
    expect(sheet.y).toBe(132 + 36 + 10);
    expect(sheet.ctx.textAlign).toBe("left");
  });
});

describe("rule", () => {
  it("is a 2-px full-width line inside the gap below it", () => {
    const { sheet, canvas } = composer();
    sheet.rule(6, 16);
    expect(rects(canvas, sheetColors.line)).toEqual([
      { page: 1, x: 96, y: 108, width: 1396, height: 2 },
    ]);
    expect(sheet.y).toBe(140);
  });
});

describe("table", () => {
  const pairs: [string, string][] = [
    ["Date", "5/1/2026"],
    ["Time", "09:05 am"],
    ["Roll No.", "001"],
    ["Name", "Demo Candidate"],
    ["Medium", "English"],
    ["Batch", "Demo Batch"],
  ];

  it("widens six narrow columns in proportion, wraps nothing and advances 176 px", () => {
    registerSheetFonts();
    const measureCtx = createCanvas(10, 10).getContext("2d");
    const natural = pairs.map(([label, value]) => {
      measureCtx.font = `600 24px ${sheetFontStack}`;
      const labelWidth = measureCtx.measureText(label).width;
      measureCtx.font = `400 24px ${sheetFontStack}`;
      return Math.max(labelWidth, measureCtx.measureText(value).width) + 32;
    });
    const total = natural.reduce((a, b) => a + b);
    expect(total).toBeLessThan(1396);

    const { sheet, canvas } = composer();
    sheet.y = 300;
    sheet.table(pairs);
    const headers = rects(canvas, sheetColors.headBg);
    expect(headers.map((cell) => cell.width)).toEqual(
      natural.map((width) => expect.closeTo((width / total) * 1396, 6)),
    );
    expect(headers.every((cell, k) => (cell.width as number) > natural[k])).toBe(true);
    expect((headers.at(-1)!.x as number) + (headers.at(-1)!.width as number)).toBeCloseTo(1492, 6);
    const cells = rects(canvas, sheetColors.line, "strokeRect");
    expect(cells.every((cell) => cell.y === 368 && cell.height === 68)).toBe(true);

    const texts = canvas.texts();
    expect(texts.map((t) => t.text)).toEqual(pairs.flat());
    expect(texts.filter((t) => t.fillStyle === "#ffffff").map((t) => t.y)).toEqual(
      Array(6).fill(316),
    );
    expect(texts.filter((t) => t.fillStyle === sheetColors.text).map((t) => t.y)).toEqual(
      Array(6).fill(384),
    );
    expect(sheet.y).toBe(476);
  });

  it("stays whole: with less than 204 px left it starts on a new page", () => {
    const { sheet, canvas } = composer();
    sheet.y = 2150 - 203;
    sheet.table(pairs);
    expect(
      rects(canvas, sheetColors.headBg).every((cell) => cell.page === 2 && cell.y === 96),
    ).toBe(true);
    expect(sheet.y).toBe(96 + 176);
  });

  it("makes room below a value that wraps to three lines", () => {
    const { sheet, canvas } = composer();
    sheet.table([["Name", "word ".repeat(200)]]);
    const [cell] = rects(canvas, sheetColors.line, "strokeRect");
    const lines = canvas.texts().length - 1;
    expect(lines).toBeGreaterThanOrEqual(3);
    expect(cell.height).toBe(lines * 36 + 32);
    expect(sheet.y).toBe(96 + 68 + (cell.height as number) + 4);
  });
});

describe("box", () => {
  const lines = (count: number) =>
    Array.from({ length: count }, (_, k) => `line ${k + 1}`).join("\n");

  function boxPages(size: number, count: number, startY: number) {
    const { sheet, canvas } = composer();
    sheet.y = startY;
    sheet.box(lines(count), { size, family: "'Courier New', monospace", minHeight: 180 });
    const perPage = new Map<number, number>();
    for (const text of canvas.texts()) perPage.set(text.page, (perPage.get(text.page) ?? 0) + 1);
    return { sheet, canvas, perPage: [...perPage.values()] };
  }

  it.each([
    [15, 48, [33, 41, 6]],
    [22, 70.4, [22, 28, 28, 2]],
  ])("size %i (step %f) from y 515.6 holds %j lines a page", (size, step, counts) => {
    const { canvas, perPage } = boxPages(size, 80, 515.6);
    expect(perPage).toEqual(counts);
    const page1 = canvas.texts().filter((text) => text.page === 1);
    expect(page1[1].y - page1[0].y).toBeCloseTo(step, 6);
    expect(page1[0]).toMatchObject({ x: 120, y: 515.6 + 24, fillStyle: sheetColors.text });
    expect(page1[0].font).toBe(`400 ${size * 2}px 'Courier New', monospace`);
  });

  it("gives an unsplit box its least height and a split box none", () => {
    const short = boxPages(15, 1, 96);
    expect(rects(short.canvas, sheetColors.boxBg)).toEqual([
      { page: 1, x: 96, y: 96, width: 1396, height: 360 },
    ]);
    expect(short.sheet.y).toBe(96 + 360 + 20);

    const split = boxPages(15, 34, 515.6);
    const segments = rects(split.canvas, sheetColors.boxBg);
    expect(segments.map(({ page, y, height }) => [page, y, height])).toEqual([
      [1, 515.6, 33 * 48 + 48],
      [2, 96, 48 + 48],
    ]);
    expect(rects(split.canvas, sheetColors.line, "strokeRect")).toEqual(segments);
    expect(split.sheet.y).toBe(96 + 96 + 20);
  });

  it("starts on a new page when fewer than three lines and the paddings fit", () => {
    const { canvas, perPage } = boxPages(15, 5, 2150 - (3 * 48 + 48) + 1);
    expect(rects(canvas, sheetColors.boxBg).map((segment) => [segment.page, segment.y])).toEqual([
      [2, 96],
    ]);
    expect(perPage).toEqual([5]);
  });
});

describe("signatures", () => {
  it("draws three blocks of 444 px; a caption without a value is muted", () => {
    const { sheet, canvas } = composer();
    sheet.y = 1000;
    sheet.signatures([
      { caption: "Signature" },
      { caption: "Name", value: "" },
      { caption: "Roll No.", value: "001" },
    ]);
    expect(rects(canvas, sheetColors.muted)).toEqual(
      [96, 572, 1048].map((x) => ({ page: 1, x, y: 1052, width: 444, height: 2 })),
    );
    expect(
      canvas.texts().map(({ text, x, y, fillStyle, font }) => [text, x, y, fillStyle, font]),
    ).toEqual([
      ["Signature", 96, 1060, sheetColors.muted, `400 18px ${sheetFontStack}`],
      ["Name", 572, 1060, sheetColors.muted, `400 18px ${sheetFontStack}`],
      ["Roll No.: 001", 1048, 1060, sheetColors.text, `400 18px ${sheetFontStack}`],
    ]);
    expect(sheet.y).toBe(1088);
  });
});

// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import { inflateSync } from "node:zlib";
import { assemblePdf, encodePage, waitForSheetFonts } from "./pdf";
import { buildAnswerSheet } from "./layout";
import { recordingCanvas } from "./testing/nodeCanvas";
import { sampleSheet } from "./testing/sampleSheet";

const data = sampleSheet({
  typedText: Array.from({ length: 40 }, (_, k) => `typed line ${k + 1} of the answer`).join("\n"),
});

async function pdfText(pageCount: "one" | "two") {
  const pages = buildAnswerSheet(pageCount === "one" ? { ...data, typedText: "short" } : data, {
    createSurface: recordingCanvas({ pixels: true }).createSurface,
  });
  const doc = await assemblePdf(pages);
  return Buffer.from(doc.output("arraybuffer")).toString("latin1");
}

// Whole pages are compressed: slow on a busy machine, so the time-outs are generous.
describe("assemblePdf", { timeout: 60000 }, () => {
  it("puts each page on an A4 page as one opaque, Flate-compressed picture with its number", async () => {
    const pdf = await pdfText("two");
    // 210 x 297 mm in points: 595.28 x 841.89.
    expect(pdf.match(/\/MediaBox \[0 0 595\.2799\d* 841\.8899\d*\]/g)).toHaveLength(2);
    const images = [...pdf.matchAll(/<<[^>]*\/Subtype \/Image[^]*?>>\s*stream/g)].map((m) => m[0]);
    expect(images).toHaveLength(2);
    for (const image of images) {
      expect(image).toContain("/Width 1588");
      expect(image).toContain("/Height 2246");
      expect(image).toContain("/ColorSpace /DeviceRGB");
      expect(image).toContain("/Filter /FlateDecode");
      expect(image).not.toContain("/SMask");
      const length = Number(image.match(/\/Length (\d+)/)?.[1]);
      expect(length).toBeLessThan(300 * 1024);
    }
    // The picture covers the page; the number stands 6 mm above the bottom edge, centred.
    expect(pdf).toMatch(/\n595\.2799\d* 0 0 841\.8899\d* 0\. 0\. cm\n\/I0 Do\n/);
    // 6 mm above the bottom edge, in points from the bottom.
    expect(pdf.match(/ 17\.00811\d* Td\n/g)).toHaveLength(2);
    expect(pdf).toContain("(1 / 2) Tj");
    expect(pdf).toContain("(2 / 2) Tj");
    expect(pdf).toMatch(/\n0\.58 0\.639 0\.722 rg\n/);
    expect(pdf).toMatch(/\n\/F1 8 Tf\n/);
    expect(pdf).toMatch(/\/BaseFont \/Helvetica/);
  });

  it("numbers a one-page sheet 1 / 1", async () => {
    const pdf = await pdfText("one");
    expect(pdf).toContain("(1 / 1) Tj");
    expect(pdf).not.toContain("/ 2)");
  });

  it("passes a failure to encode a page on, with no document", async () => {
    const pages = buildAnswerSheet(data, { createSurface: recordingCanvas().createSurface });
    await expect(assemblePdf(pages, () => Promise.reject(new Error("no picture")))).rejects.toThrow(
      "no picture",
    );
  });
});

describe("encodePage", { timeout: 60000 }, () => {
  it("keeps every sample of the page without loss", async () => {
    const [page] = buildAnswerSheet(
      { ...data, typedText: "Lossless: ilI1| and colours" },
      { createSurface: recordingCanvas({ pixels: true }).createSurface },
    );
    const picture = await encodePage(page);
    const rows = inflateSync(picture.stream);
    const rowLength = 1 + 3 * 1588;
    expect(rows.length).toBe(rowLength * 2246);
    const rgba = page.getContext("2d")!.getImageData(0, 0, 1588, 2246).data;
    let differences = 0;
    const above = new Uint8Array(3 * 1588);
    for (let y = 0; y < 2246; y += 1) {
      expect(rows[y * rowLength]).toBe(2);
      for (let x = 0; x < 3 * 1588; x += 1) {
        const value = (rows[y * rowLength + 1 + x] + above[x]) & 0xff;
        above[x] = value;
        if (value !== rgba[Math.floor(x / 3) * 4 + (x % 3) + y * 1588 * 4]) differences += 1;
      }
    }
    expect(differences).toBe(0);
    expect(picture.stream.length).toBeLessThan(300 * 1024);
  });
});

describe("waitForSheetFonts", () => {
  it("starts the four loads at once, ignores failures, then waits for no pending load", async () => {
    const order: string[] = [];
    let finishLoads!: () => void;
    const loadsDone = new Promise<void>((resolve) => (finishLoads = resolve));
    const fonts = {
      load: vi.fn((font: string) => {
        order.push(`load ${font}`);
        return loadsDone.then(() => {
          if (font.includes("Devlys")) throw new Error("not installed");
          return [];
        });
      }),
      get ready() {
        order.push("ready");
        return Promise.resolve();
      },
    } as unknown as FontFaceSet;
    const waiting = waitForSheetFonts(fonts);
    expect(fonts.load).toHaveBeenCalledTimes(4);
    expect(order).not.toContain("ready");
    finishLoads();
    await expect(waiting).resolves.toBeUndefined();
    expect(vi.mocked(fonts.load).mock.calls).toEqual([
      ["400 16px 'Noto Sans Devanagari'", "अनुकम्पा Aa"],
      ["600 16px 'Noto Sans Devanagari'", "अनुकम्पा Aa"],
      ["700 16px 'Noto Sans Devanagari'", "अनुकम्पा Aa"],
      ["22px 'Devlys 010'", "Hkkjr"],
    ]);
    expect(order.at(-1)).toBe("ready");
  });
});

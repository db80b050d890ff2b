// @vitest-environment node
import { afterEach, describe, expect, it, vi } from "vitest";
import { fakeBridge } from "@/host/__mocks__/bridge";
import { answerSheetFileName, safeFileName, saveAnswerSheet, saveBytes } from "./save";
import type { AnswerSheetData } from "./layout";

vi.mock("@/host/bridge");
vi.mock("./pdf", () => ({
  renderAnswerSheetPdf: vi.fn(async () => ({
    output: () => new Uint8Array([0x25, 0x50, 0x44, 0x46]).buffer,
  })),
}));

afterEach(() => {
  fakeBridge.invoke = () => Promise.reject("no host");
});

describe("safeFileName", () => {
  it.each([
    ["  Demo   Candidate ", "Demo_Candidate"],
    ["A. B. Demo", "A_B_Demo"],
    ["डेमो", "candidate"],
    ["डेमो अभ्यर्थी", "_"],
    ["", "candidate"],
    ["\t\n ", "candidate"],
    ["Zoë O'Neil-Smith", "Zo_ONeil-Smith"],
    ["a\u00a0b\u3000c", "a_b_c"],
    ["../../etc/passwd", "etcpasswd"],
  ])("%j gives %j", (name, expected) => {
    expect(safeFileName(name, "candidate")).toBe(expected);
  });
});

describe("answerSheetFileName", () => {
  it.each([
    ["001", "Demo Candidate", "001_Demo_Candidate.pdf"],
    ["", "Demo Candidate", "000_Demo_Candidate.pdf"],
    ["7/B", "", "7/B_candidate.pdf"],
  ])("roll %j and name %j give %j", (rollNumber, candidateName, name) => {
    expect(answerSheetFileName({ rollNumber, candidateName })).toBe(name);
  });
});

type Call = [string, unknown, unknown];

function host(answers: Record<string, () => unknown>) {
  const calls: Call[] = [];
  fakeBridge.invoke = async (name, args, options) => {
    calls.push([name, args, options]);
    return answers[name]();
  };
  return calls;
}

describe("saveBytes", () => {
  it("asks for a place, then writes the raw bytes there with the encoded path", async () => {
    const calls = host({
      "plugin:dialog|save": () => "/home/user/My Sheets/001 Demo#1.pdf",
      "plugin:fs|write_file": () => null,
    });
    const bytes = new Uint8Array([1, 2, 3]);
    const path = await saveBytes(bytes.buffer, {
      defaultName: "001_Demo_Candidate.pdf",
      filter: { name: "PDF", extensions: ["pdf"] },
    });
    expect(path).toBe("/home/user/My Sheets/001 Demo#1.pdf");
    expect(calls).toEqual([
      [
        "plugin:dialog|save",
        {
          options: {
            defaultPath: "001_Demo_Candidate.pdf",
            filters: [{ name: "PDF", extensions: ["pdf"] }],
          },
        },
        undefined,
      ],
      [
        "plugin:fs|write_file",
        bytes,
        {
          headers: {
            path: "%2Fhome%2Fuser%2FMy%20Sheets%2F001%20Demo%231.pdf",
            options: "undefined",
          },
        },
      ],
    ]);
  });

  it("leaves the filters out without a filter", async () => {
    const calls = host({ "plugin:dialog|save": () => null });
    await saveBytes(new Uint8Array(), { defaultName: "x.txt" });
    expect(calls[0][1]).toEqual({ options: { defaultPath: "x.txt" } });
  });

  it("writes nothing when the dialog is cancelled", async () => {
    const calls = host({ "plugin:dialog|save": () => null });
    await expect(saveBytes(new Uint8Array([1]), { defaultName: "x.pdf" })).resolves.toBeNull();
    expect(calls.map(([name]) => name)).toEqual(["plugin:dialog|save"]);
  });

  it.each([
    ["the dialog", "plugin:dialog|save"],
    ["the write", "plugin:fs|write_file"],
  ])("fails with the host's text when %s fails", async (_what, failing) => {
    host({
      "plugin:dialog|save": () => {
        if (failing === "plugin:dialog|save") throw "dialog service unavailable";
        return "/tmp/a.pdf";
      },
      "plugin:fs|write_file": () => {
        throw "failed to open file at path: /tmp/a.pdf with error: Permission denied";
      },
    });
    await expect(saveBytes(new Uint8Array([1]), { defaultName: "a.pdf" })).rejects.toBe(
      failing === "plugin:dialog|save"
        ? "dialog service unavailable"
        : "failed to open file at path: /tmp/a.pdf with error: Permission denied",
    );
  });
});

describe("saveAnswerSheet", () => {
  const data: AnswerSheetData = {
    organizationName: "",
    testName: "Paper",
    testDate: "2026-01-05T03:35:07.000Z",
    completedOn: "2026-01-05T03:35:07.000Z",
    rollNumber: "",
    candidateName: "Demo Candidate",
    candidateNameHindi: "",
    batchName: "",
    language: "English",
    typedText: "",
  };

  it("proposes the sheet's file name with the PDF filter and writes the document's bytes", async () => {
    const calls = host({
      "plugin:dialog|save": () => "/tmp/000_Demo_Candidate.pdf",
      "plugin:fs|write_file": () => null,
    });
    await expect(saveAnswerSheet(data)).resolves.toBe("/tmp/000_Demo_Candidate.pdf");
    expect(calls[0][1]).toEqual({
      options: {
        defaultPath: "000_Demo_Candidate.pdf",
        filters: [{ name: "PDF", extensions: ["pdf"] }],
      },
    });
    expect([...(calls[1][1] as Uint8Array)]).toEqual([0x25, 0x50, 0x44, 0x46]);
  });
});

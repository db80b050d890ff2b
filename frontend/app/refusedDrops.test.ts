import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { fileDropTargetAttribute } from "@/components/fileDropTarget";
import { refuseDrops } from "./refusedDrops";

const kinds = ["dragenter", "dragover", "drop"] as const;

interface Drag {
  types: string[];
  // What the page reads of the URI list at the drop.
  uriList?: string;
}

// The drags as the web view shows them to the page.
const drags = {
  files: { types: ["Files"] },
  // Files from another program in WebKitGTK: their addresses are withheld from the page.
  fileList: { types: ["text/uri-list", "text/html"], uriList: "" },
  fileAddresses: { types: ["text/uri-list"], uriList: "# files\r\nfile:///tmp/a.txt\r\n" },
  text: { types: ["text/plain"] },
  ownPage: {
    types: ["text/plain", "text/html", "text/uri-list"],
    uriList: "vornik://localhost/exam",
  },
  webPage: { types: ["text/uri-list"], uriList: "https://example.com/paper.txt" },
  fileAndWebPage: { types: ["text/uri-list"], uriList: "file:///a.txt\nhttps://example.com/" },
} satisfies Record<string, Drag>;

// Dispatches one drag event at `target`; answers whether the page cancelled it and the drop
// effect it left.
function drag(kind: (typeof kinds)[number], target: Element, { types, uriList = "" }: Drag) {
  const dataTransfer = {
    types,
    dropEffect: "copy",
    getData: (type: string) => (type === "text/uri-list" ? uriList : ""),
  };
  const event = new Event(kind, { bubbles: true, cancelable: true });
  Object.defineProperty(event, "dataTransfer", { value: dataTransfer });
  target.dispatchEvent(event);
  return { cancelled: event.defaultPrevented, dropEffect: dataTransfer.dropEffect };
}

const leftAlone = { cancelled: false, dropEffect: "copy" };
const refused = { cancelled: true, dropEffect: "none" };

// Puts the element written in `html` into the page and answers it.
function element(html: string) {
  document.body.insertAdjacentHTML("beforeend", html);
  return document.body.lastElementChild!;
}

// A file chooser marked as a drop target.
const markedChooser = () => element(`<input type="file" ${fileDropTargetAttribute}>`);

let stopRefusing: () => void;
beforeEach(() => {
  stopRefusing = refuseDrops(document);
});
afterEach(() => {
  stopRefusing();
  document.body.replaceChildren();
});

describe("a file chooser marked as a drop target", () => {
  it.each(["files", "fileList", "fileAddresses"] as const)(
    "is left a drag of %s all the way to the drop, for the web view to hand the files over",
    (name) => {
      const chooser = markedChooser();
      for (const kind of kinds) expect(drag(kind, chooser, drags[name]), kind).toEqual(leftAlone);
    },
  );

  it.each(["ownPage", "webPage", "fileAndWebPage"] as const)(
    "is refused a drop of %s, which the web view would open as a page",
    (name) => {
      const chooser = markedChooser();
      expect(drag("dragover", chooser, drags[name])).toEqual(leftAlone);
      expect(drag("drop", chooser, drags[name])).toEqual(refused);
    },
  );

  it("is refused dragged text", () => {
    const chooser = markedChooser();
    for (const kind of kinds) expect(drag(kind, chooser, drags.text), kind).toEqual(refused);
  });
});

describe("everywhere else", () => {
  it.each([
    ["an unmarked file chooser", `<input type="file">`],
    [
      "a marked file chooser that is disabled",
      `<input type="file" disabled ${fileDropTargetAttribute}>`,
    ],
    ["a marked text field", `<input type="text" ${fileDropTargetAttribute}>`],
    ["a marked box beside a chooser", `<div ${fileDropTargetAttribute}></div>`],
    ["the typing box", "<textarea></textarea>"],
  ])("refuses files dropped on %s", (_name, html) => {
    const at = element(html);
    for (const target of [at, document.body]) {
      for (const kind of kinds) {
        expect(drag(kind, target, drags.files), kind).toEqual(refused);
        expect(drag(kind, target, drags.fileList), kind).toEqual(refused);
      }
    }
  });
});

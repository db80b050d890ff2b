// Reading a question paper from a chosen text file.

// Bytes 0x80-0x9F of windows-1252 as the WHATWG Encoding Standard maps them; the five bytes the
// code page leaves undefined stay the control characters of the same number.
const windows1252High = [
  0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160, 0x2039,
  0x0152, 0x008d, 0x017d, 0x008f, 0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014,
  0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178,
];

function decodeWindows1252(bytes: Uint8Array): string {
  // Every byte is one character, so the text is built straight from code units, in slices
  // small enough for the argument list of fromCharCode.
  const units = new Uint16Array(bytes.length);
  for (let index = 0; index < bytes.length; index += 1) {
    const byte = bytes[index];
    units[index] = byte >= 0x80 && byte <= 0x9f ? windows1252High[byte - 0x80] : byte;
  }
  const slice = 8192;
  const parts: string[] = [];
  for (let start = 0; start < units.length; start += slice) {
    parts.push(String.fromCharCode(...units.subarray(start, start + slice)));
  }
  return parts.join("");
}

function startsWith(bytes: Uint8Array, mark: readonly number[]): boolean {
  return bytes.length >= mark.length && mark.every((byte, index) => bytes[index] === byte);
}

/**
 * The text of a question-paper file: windows-1252, unless a UTF-8 or UTF-16 byte-order mark
 * names another encoding. The mark itself is dropped; nothing else is changed. Never fails:
 * malformed UTF-8 or UTF-16 becomes replacement characters.
 */
export function decodePaperBytes(bytes: Uint8Array): string {
  // ignoreBOM keeps a second mark after the first as content rather than dropping it too.
  if (startsWith(bytes, [0xef, 0xbb, 0xbf])) {
    return new TextDecoder("utf-8", { ignoreBOM: true }).decode(bytes.subarray(3));
  }
  if (startsWith(bytes, [0xff, 0xfe])) {
    return new TextDecoder("utf-16le", { ignoreBOM: true }).decode(bytes.subarray(2));
  }
  if (startsWith(bytes, [0xfe, 0xff])) {
    return new TextDecoder("utf-16be", { ignoreBOM: true }).decode(bytes.subarray(2));
  }
  return decodeWindows1252(bytes);
}

/** The paper's name: the file name with one final ".txt", in any letter case, removed. */
export function paperNameFromFile(fileName: string): string {
  return fileName.replace(/\.txt$/i, "");
}

/** Reads the whole file without blocking the page and decodes it. */
export async function readPaperFile(file: Blob): Promise<string> {
  const buffer = await file.arrayBuffer();
  return decodePaperBytes(new Uint8Array(buffer));
}

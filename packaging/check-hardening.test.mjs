// packaging/check-hardening.sh on small programs built with Debian's hardening flags, and with
// one of them left out at a time: each missing flag fails the check and is named.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";

const run = promisify(execFile);
const script = join(dirname(fileURLToPath(import.meta.url)), "check-hardening.sh");

// A buffer on the stack, libc calls the fortified headers check, a frame larger than a page
// and functions called directly: everything the flags show up in.
const source = `#include <stdio.h>
__attribute__((noinline)) int lineOf(char* line, int size) {
  return fgets(line, size, stdin) != NULL;
}
__attribute__((noinline)) void nameOf(char* name, int size, const char* text) {
  snprintf(name, size, "%s", text);
}
__attribute__((noinline)) void show(const char* name, const char* line) {
  printf("%s %s\\n", name, line);
}
int main(int argc, char** argv) {
  char name[16];
  char page[65536];
  nameOf(name, sizeof name, argc > 1 ? argv[1] : "x");
  if (!lineOf(page, sizeof page)) return 1;
  show(name, page);
  return 0;
}
`;

const hardened = [
  "-O2",
  "-fstack-protector-strong",
  "-fstack-clash-protection",
  "-fcf-protection",
  "-D_FORTIFY_SOURCE=2",
  "-fPIE",
  "-pie",
  "-Wl,-z,relro",
  "-Wl,-z,now",
];

let folder;
before(async () => {
  folder = await mkdtemp(join(tmpdir(), "vornik-hardening-"));
  await writeFile(join(folder, "probe.c"), source);
});
after(() => rm(folder, { recursive: true, force: true }));

// Builds the probe with `flags`, stripped as the package strips it unless `strip` is false,
// and runs the check on it: { ok, out }.
async function check(name, flags, { strip = true } = {}) {
  const program = join(folder, name);
  await run("gcc", [...flags, join(folder, "probe.c"), "-o", program]);
  if (strip) {
    await run("strip", ["--remove-section=.comment", "--remove-section=.note", program]);
  }
  try {
    const { stdout } = await run(script, [program]);
    return { ok: true, out: stdout };
  } catch (failure) {
    return { ok: false, out: failure.stdout };
  }
}

test("a program built and stripped as the package is passes every line", async () => {
  const { ok, out } = await check("hardened", hardened);
  assert.equal(ok, true, out);
  assert.equal(out.match(/: yes$/gm)?.length, 8, out);
});

test("each missing flag fails the check on its own line", async () => {
  const without = (flag, ...instead) => [...hardened.filter((f) => f !== flag), ...instead];
  const cases = [
    ["Position Independent Executable", without("-pie", "-no-pie")],
    ["Stack protected", without("-fstack-protector-strong", "-fno-stack-protector")],
    ["Fortify Source functions", without("-D_FORTIFY_SOURCE=2")],
    ["Read-only relocations", without("-Wl,-z,relro", "-Wl,-z,norelro")],
    ["Immediate binding", without("-Wl,-z,now", "-Wl,-z,lazy")],
    ["Control flow protection", without("-fcf-protection", "-fcf-protection=none")],
    ["Stack clash protection", without("-fstack-clash-protection", "-fno-stack-clash-protection")],
  ];
  for (const [index, [property, flags]] of cases.entries()) {
    const { ok, out } = await check(`case${index}`, flags);
    assert.equal(ok, false, `${property}:\n${out}`);
    assert.deepEqual(
      out.match(/^ (.+): no, /gm).map((line) => line.slice(1, -6)),
      [property],
      out,
    );
  }
});

test("a program that still carries .comment and .note fails", async () => {
  const { ok, out } = await check("unstripped", [...hardened, "-Wl,--build-id=none"], {
    strip: false,
  });
  assert.equal(ok, false, out);
  assert.match(out, /^ No \.comment or \.note section: no, /m);
});

// packaging/third-party-copyright.mjs over a small front end of made-up packages: every bundled
// package gets its notice, and a bundled package whose licence cannot be named stops it.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdir, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";

const run = promisify(execFile);
const script = join(dirname(fileURLToPath(import.meta.url)), "third-party-copyright.mjs");

const mit = (holder) => `MIT License

Copyright (c) ${holder}

Permission is hereby granted, free of charge, to any person obtaining a copy
of this software, to deal in the Software without restriction.

THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND.
`;

// The shape of a Debian copyright file: the library, its tests, its packaging.
const jsonCopyright = `Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: nlohmann-json

Files: *
Copyright: 2013-2022 Niels Lohmann
License: Expat

Files: include/nlohmann/detail/output/serializer.hpp
Copyright: 2008-2009 Bjoern Hoehrmann <bjoern@hoehrmann.de>
License: Expat

Files: tests/thirdparty/Fuzzer/*
Copyright: University of Illinois at Urbana-Champaign
License: U-OF-I-BSD-LIKE

License: Expat
 Permission is hereby granted.
 .
 THE SOFTWARE IS PROVIDED "AS IS".

License: U-OF-I-BSD-LIKE
 Some other text.
`;

let folder;
before(async () => {
  folder = await mkdtemp(join(tmpdir(), "vornik-copyright-"));
  await writeFile(join(folder, "program-copyright"), "Format: x\n\nFiles: *\nLicense: own\n");
  await writeFile(join(folder, "json-copyright"), jsonCopyright);
});
after(() => rm(folder, { recursive: true, force: true }));

// A package in the fixture's node_modules: its package.json and its licence files.
async function addPackage(name, license, files = {}, extra = {}) {
  const dir = join(folder, "frontend", "node_modules", name);
  await mkdir(dir, { recursive: true });
  await writeFile(
    join(dir, "package.json"),
    JSON.stringify({ name, version: "1.0.0", license, ...extra }),
  );
  for (const [file, text] of Object.entries(files)) await writeFile(join(dir, file), text);
}

// Runs the script over a bundle of `files` (paths from the front end's folder): { ok, out, err }.
async function generate(files) {
  await writeFile(join(folder, "bundled.txt"), files.join("\n") + "\n");
  const output = join(folder, "copyright");
  await rm(output, { force: true });
  const args = [script, "--program", "program-copyright", "--frontend", "frontend"];
  args.push("--bundled", "bundled.txt", "--json-copyright", "json-copyright");
  args.push("--json-headers", "/usr/include/nlohmann", "--json-version", "3.11.2");
  args.push("--output", output);
  try {
    const { stderr } = await run(process.execPath, args, { cwd: folder });
    return { ok: true, out: await readFile(output, "utf8"), err: stderr };
  } catch (error) {
    return { ok: false, out: "", err: error.stderr };
  }
}

test("every bundled package has a paragraph with its own notice, the JSON library's follows", async () => {
  await addPackage("left", "MIT", { LICENSE: mit("2020 Left Author") });
  await addPackage("@scope/right", "(MIT AND Zlib)", { "license.md": mit("2021 Right Author") });
  await addPackage("twin", "MIT", { LICENSE: mit("2020 Left Author") });
  await addPackage(
    "either",
    "(MPL-2.0 OR Apache-2.0)",
    { LICENSE: "Apache License 2.0\n" },
    {
      author: { name: "Either Author" },
    },
  );
  await addPackage("unused", "WTFPL");
  const { ok, out, err } = await generate([
    "main.tsx",
    "node_modules/left/dist/index.js",
    "node_modules/@scope/right/font.woff2",
    "node_modules/twin/index.js",
    "node_modules/either/dist/purify.js",
  ]);
  assert.ok(ok, err);
  const paragraphs = out.split("\n\n");
  assert.equal(paragraphs[0], "Format: x");
  assert.equal(paragraphs[1], "Files: *\nLicense: own");
  // Packages with one text word for word share a paragraph.
  assert.match(
    out,
    /^Files: frontend\/node_modules\/left\/\*\n frontend\/node_modules\/twin\/\*\nCopyright: Copyright \(c\) 2020 Left Author\nLicense: Expat\n MIT License\n \.\n Copyright \(c\) 2020 Left Author\n/m,
  );
  assert.match(
    out,
    /^Comment: Part of the front end built into \/usr\/bin\/vornik-demo:\n left 1\.0\.0\n twin 1\.0\.0$/m,
  );
  assert.match(
    out,
    /^Files: frontend\/node_modules\/@scope\/right\/\*\nCopyright: Copyright \(c\) 2021 Right Author\nLicense: Expat and Zlib\n/m,
  );
  // Licences Debian ships are referred to, not copied; the holder falls back to the author.
  assert.match(
    out,
    /^Files: frontend\/node_modules\/either\/\*\nCopyright: Either Author\nLicense: MPL-2\.0 or Apache-2\.0\n On Debian systems the complete text of the Mozilla Public License, Version 2\.0 is in\n \/usr\/share\/common-licenses\/MPL-2\.0\.\n/m,
  );
  assert.doesNotMatch(out, /unused|Apache License 2\.0/);
  // Only the parts of the JSON library that its headers hold, with the licence text inlined.
  assert.match(
    paragraphs.at(-1),
    /^Files: \/usr\/include\/nlohmann\/\*\nCopyright: 2013-2022 Niels Lohmann\n 2008-2009 Bjoern Hoehrmann <bjoern@hoehrmann\.de>\nLicense: Expat\n Permission is hereby granted\.\n \.\n THE SOFTWARE IS PROVIDED "AS IS"\.\nComment: nlohmann-json 3\.11\.2/,
  );
  assert.doesNotMatch(out, /Illinois|U-OF-I/);
});

test("a bundled package whose licence cannot be named stops the copyright file", async (t) => {
  await addPackage("fine", "MIT", { LICENSE: mit("2020 Fine Author") });
  await addPackage("no-file", "MIT", { "README.md": "no licence here\n" });
  await addPackage("odd-licence", "WTFPL", { LICENSE: "Do what you want.\n" });
  await addPackage("half-known", "(MIT AND GPL-3.0-only)", { LICENSE: mit("2020 Half") });
  await addPackage("no-choice", "SEE LICENSE IN terms.txt", { LICENSE: "Terms.\n" });
  await addPackage("no-holder", "ISC", { LICENSE: "ISC License\n\nPermission is granted.\n" });
  const cases = [
    [
      "no-file",
      /no-file 1\.0\.0: no licence file \(LICENSE, LICENCE or COPYING\) in frontend\/node_modules\/no-file/,
    ],
    ["odd-licence", /odd-licence 1\.0\.0: licence "WTFPL" is not one this file knows/],
    [
      "half-known",
      /half-known 1\.0\.0: licence "\(MIT AND GPL-3\.0-only\)" is not one this file knows/,
    ],
    [
      "no-choice",
      /no-choice 1\.0\.0: licence "SEE LICENSE IN terms\.txt" is not one this file knows/,
    ],
    ["no-holder", /no-holder 1\.0\.0: no copyright holder in its licence file or package\.json/],
  ];
  for (const [name, message] of cases) {
    await t.test(name, async () => {
      const { ok, out, err } = await generate([
        "node_modules/fine/index.js",
        `node_modules/${name}/index.js`,
      ]);
      assert.equal(ok, false);
      assert.equal(out, "");
      assert.match(err, message);
      assert.doesNotMatch(err, /fine/);
    });
  }
});

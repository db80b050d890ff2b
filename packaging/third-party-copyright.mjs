#!/usr/bin/env node
// Writes the package's copyright file: the program's own notice, then one paragraph for each
// piece of other people's code built into the program, with that code's own licence text. The
// front end's share is read from the list of files its production build bundled
// (frontend/bundledFiles.ts) and each package's own licence file; the JSON library's (its
// headers are compiled in) from the copyright file of the Debian package that installed it.
// A bundled package without a licence file, a copyright holder or a licence this file knows
// ends the run with an error that names it, and the build with it.
//
//   node packaging/third-party-copyright.mjs --program <own copyright> --frontend <folder>
//     --bundled <bundled file list> --json-copyright <Debian copyright of the JSON library>
//     --json-headers <its include folder> --json-version <version> --output <file>
//
// Run from the repository's root: Files patterns are paths from the working folder.
import { existsSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join, relative } from "node:path";
import { parseArgs } from "node:util";

// The licences the bundled packages may declare (SPDX identifiers, as a package.json gives
// them, and the format's own "Expat" that Debian's copyright files use), with the name the
// machine-readable copyright format uses. A licence whose text Debian ships in
// /usr/share/common-licenses is referred to there rather than copied (Debian policy).
const knownLicences = new Map([
  ["MIT", { name: "Expat" }],
  ["Expat", { name: "Expat" }],
  ["ISC", { name: "ISC" }],
  ["0BSD", { name: "0BSD" }],
  ["Zlib", { name: "Zlib" }],
  ["OFL-1.1", { name: "OFL-1.1" }],
  ["Apache-2.0", { name: "Apache-2.0", title: "the Apache License, Version 2.0" }],
  ["MPL-2.0", { name: "MPL-2.0", title: "the Mozilla Public License, Version 2.0" }],
]);

const embedded = "/usr/bin/vornik-demo";

// A package's licence in copyright-format terms, or an error. An "or" offers a choice, so the
// known alternatives are kept (an npm "SEE LICENSE IN <file>" alternative is not one); an
// "and" needs every part known. Mixed operators and exceptions count as unknown.
function licenceOf(expression) {
  const text = String(expression ?? "")
    .trim()
    .replace(/^\((.*)\)$/, "$1");
  const or = text.split(/\s+OR\s+/i);
  const and = text.split(/\s+AND\s+/i);
  if (!text || (or.length > 1 && and.length > 1) || /\s+WITH\s+/i.test(text)) {
    return { error: `licence "${expression ?? ""}" is not one this file knows` };
  }
  const parts = (or.length > 1 ? or : and).map((id) => knownLicences.get(id.trim()));
  const known = parts.filter(Boolean);
  if (known.length === 0 || (and.length > 1 && known.length !== parts.length)) {
    return { error: `licence "${expression}" is not one this file knows` };
  }
  return { licences: known, name: known.map((l) => l.name).join(or.length > 1 ? " or " : " and ") };
}

// A copyright-format field value: continuation lines start with a space, empty ones are " .".
function fieldText(lines) {
  return lines
    .map((line) => line.replace(/\s+$/, ""))
    .map((line) => (line === "" ? " ." : ` ${line}`))
    .join("\n");
}

function trimBlankLines(lines) {
  const first = lines.findIndex((line) => line.trim() !== "");
  const last = lines.findLastIndex((line) => line.trim() !== "");
  return first < 0 ? [] : lines.slice(first, last + 1);
}

// "Copyright (c) 2022 WorkOS", "Copyright 2024 The Geist Project Authors", "(c) 2010 James
// Hall", but not the licence's own words about copyright notices.
const holderLine = /^\s*(copyright\b.*(\(c\)|©|\b\d{4}\b)|\(c\)\s*\d{4}|©\s*\d{4})/i;

function authorOf(manifest) {
  const author = manifest.author;
  return typeof author === "object" && author !== null ? author.name : author;
}

// The package folder (…/node_modules/<name> or …/node_modules/@scope/<name>) a bundled file
// belongs to, or undefined for the front end's own files.
function packageFolderOf(file) {
  const match = /^(.*node_modules\/(?:@[^/]+\/)?[^/]+)\//.exec(file);
  return match?.[1];
}

function readPackage(frontend, folder) {
  const dir = join(frontend, folder);
  const manifest = JSON.parse(readFileSync(join(dir, "package.json"), "utf8"));
  const label = `${manifest.name} ${manifest.version}`;
  const licence = licenceOf(manifest.license);
  if (licence.error) return { error: `${label}: ${licence.error}` };
  const files = readdirSync(dir, { withFileTypes: true })
    .filter((entry) => entry.isFile() && /^(licen[cs]e|copying)([-._].*)?$/i.test(entry.name))
    .map((entry) => entry.name)
    .sort();
  if (files.length === 0) {
    return { error: `${label}: no licence file (LICENSE, LICENCE or COPYING) in ${dir}` };
  }
  const texts = files.map((name) => readFileSync(join(dir, name), "utf8").split(/\r?\n/));
  const holders = [
    ...new Set(
      texts
        .flat()
        .filter((line) => holderLine.test(line))
        .map((line) => line.trim()),
    ),
  ];
  if (holders.length === 0 && authorOf(manifest)) holders.push(authorOf(manifest));
  if (holders.length === 0) {
    return { error: `${label}: no copyright holder in its licence file or package.json` };
  }
  // Licences Debian ships are referred to; every other one is the package's own text.
  const common = licence.licences.filter((l) => l.title);
  const body =
    common.length === licence.licences.length
      ? common.flatMap((l) => [
          `On Debian systems the complete text of ${l.title} is in`,
          `/usr/share/common-licenses/${l.name}.`,
        ])
      : texts.flatMap((lines, index) => [...(index ? [""] : []), ...trimBlankLines(lines)]);
  return { label, pattern: `${relative(".", dir)}/*`, holders, licence: licence.name, body };
}

// One paragraph for packages that share a licence text word for word (the Radix parts do).
function frontendParagraphs(packages) {
  const groups = new Map();
  for (const entry of packages) {
    const key = JSON.stringify([entry.licence, entry.holders, entry.body]);
    if (!groups.has(key)) groups.set(key, []);
    groups.get(key).push(entry);
  }
  return [...groups.values()].map((group) =>
    [
      `Files: ${group.map((entry) => entry.pattern).join("\n ")}`,
      `Copyright: ${group[0].holders.join("\n ")}`,
      `License: ${group[0].licence}\n${fieldText(group[0].body)}`,
      `Comment: Part of the front end built into ${embedded}:\n` +
        group.map((entry) => ` ${entry.label}`).join("\n"),
    ].join("\n"),
  );
}

// Paragraphs of a copyright-format file as field maps (names lower-cased, values untrimmed).
function paragraphsOf(text) {
  return text
    .split(/\n\s*\n/)
    .filter((block) => block.trim() !== "")
    .map((block) => {
      const fields = new Map();
      let name;
      for (const line of block.split("\n")) {
        const field = /^([A-Za-z-]+):\s?(.*)$/.exec(line);
        if (field && !/^\s/.test(line)) {
          name = field[1].toLowerCase();
          fields.set(name, field[2]);
        } else if (name) {
          fields.set(name, `${fields.get(name)}\n${line}`);
        }
      }
      return fields;
    });
}

// The JSON library's notice: the Debian copyright paragraphs of what its -dev package installs
// (the library's own files and its include/ tree; not its tests, tools or packaging), made one
// paragraph on the headers as they are on this system, with the licence text inlined.
function jsonLibraryParagraph(copyrightFile, headers, version) {
  const paragraphs = paragraphsOf(readFileSync(copyrightFile, "utf8"));
  const installed = paragraphs.filter(
    (p) =>
      p.has("files") &&
      p
        .get("files")
        .split(/\s+/)
        .filter(Boolean)
        .every((pattern) => pattern === "*" || pattern.startsWith("include/")),
  );
  const licenceName = (p) => (p.get("license") ?? "").split("\n")[0].trim();
  const names = [...new Set(installed.map(licenceName))];
  const unknown = names.filter((name) => !knownLicences.has(name));
  if (installed.length === 0 || names.length !== 1 || unknown.length > 0) {
    return { error: `${copyrightFile}: no single known licence for the library's headers` };
  }
  const text = paragraphs.find((p) => !p.has("files") && licenceName(p) === names[0]);
  if (!text) return { error: `${copyrightFile}: no text of the licence ${names[0]}` };
  const holders = installed.flatMap((p) =>
    p
      .get("copyright")
      .split("\n")
      .map((line) => line.trim())
      .filter(Boolean),
  );
  return {
    paragraph: [
      `Files: ${headers}/*`,
      `Copyright: ${holders.join("\n ")}`,
      `License: ${text.get("license").replace(/\n\s+$/, "")}`,
      `Comment: nlohmann-json ${version}, header-only: compiled into ${embedded}.\n` +
        ` The notice is the one in ${copyrightFile}.`,
    ].join("\n"),
  };
}

function main() {
  const names = ["program", "frontend", "bundled", "json-copyright", "json-headers"];
  names.push("json-version", "output");
  const options = Object.fromEntries(names.map((name) => [name, { type: "string" }]));
  const { values } = parseArgs({ options });
  if (names.some((name) => !values[name])) {
    console.error("usage: see the head of packaging/third-party-copyright.mjs");
    process.exit(2);
  }
  const bundled = readFileSync(values.bundled, "utf8").split("\n").filter(Boolean);
  const folders = [...new Set(bundled.map(packageFolderOf).filter(Boolean))].sort();
  const read = folders.map((folder) => readPackage(values.frontend, folder));
  const json = existsSync(values["json-copyright"])
    ? jsonLibraryParagraph(values["json-copyright"], values["json-headers"], values["json-version"])
    : { error: `${values["json-copyright"]}: not found (the nlohmann-json3-dev package)` };
  const errors = [...read, json].filter((entry) => entry.error).map((entry) => entry.error);
  if (errors.length > 0) {
    for (const error of errors) console.error(`third-party-copyright: ${error}`);
    console.error(
      "third-party-copyright: every package built into the program needs its licence in the" +
        " package's copyright file (the table of licences is in this script)",
    );
    process.exit(1);
  }
  const own = readFileSync(values.program, "utf8").replace(/\s+$/, "");
  const sections = [own, ...frontendParagraphs(read), json.paragraph];
  writeFileSync(values.output, sections.join("\n\n") + "\n");
}

main();

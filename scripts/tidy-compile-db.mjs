// Writes a compilation database for clang-tidy: the build's own, in which each unity source of
// the test programs (a file that only includes several test sources) stands for every source it
// includes, with the same command. clang-tidy then checks each test source by its own name.
//   node scripts/tidy-compile-db.mjs <build folder> <output folder>
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

const [build, output] = process.argv.slice(2);
const entries = JSON.parse(readFileSync(join(build, "compile_commands.json"), "utf8"));
const expanded = entries.flatMap((entry) => {
  if (!/\/Unity\/unity_\d+_cxx\.cxx$/.test(entry.file)) return [entry];
  const included = [...readFileSync(entry.file, "utf8").matchAll(/^#include "(.+)"$/gm)];
  return included.map(([, source]) => ({
    ...entry,
    file: source,
    command: entry.command.replace(entry.file, source),
  }));
});
mkdirSync(output, { recursive: true });
writeFileSync(join(output, "compile_commands.json"), JSON.stringify(expanded, null, 1));

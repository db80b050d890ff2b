// The update helper (install-update) under attack from its caller: run directly as root, as
// pkexec would start it for the unprivileged user nobody (PKEXEC_UID), with hostile arguments and
// the process state a caller can give it. Every run happens in one private mount namespace that
// lasts the file: a tmpfs of 640 MiB over /var/cache, and over /usr/bin/apt-get a stand-in that
// records its arguments, the state it was started in and a copy of the package it was given.
// Packages are real: made with dpkg-deb, signed with minisign and the test build's key (whose
// public half is built into the test build's helper), whose installed version is 0.2.0.
// No display and no application window are needed.
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { randomBytes } from "node:crypto";
import {
  chmod,
  mkdir,
  mkdtemp,
  open,
  readdir,
  readFile,
  rm,
  stat,
  truncate,
  writeFile,
} from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { after, before, beforeEach, test } from "node:test";
import { promisify } from "node:util";
import * as zlib from "node:zlib";
import { executablePath } from "./lib/app.mjs";

const run = promisify(execFile);
const MiB = 1024 * 1024;
const NOBODY = "65534";
const APT_ARGS = ["install", "--yes", "--no-remove"];
const FIXED_ENVIRONMENT = [
  "PATH=/usr/sbin:/usr/bin:/sbin:/bin",
  "DEBIAN_FRONTEND=noninteractive",
  "LANG=C.UTF-8",
];
const VERSIONLESS = "timestamp:1700000000\tfile:vornik-demo.deb";

const skip = await whyNotHere();
let helper;
let folder;
let calls;
let holder;
let cacheRoot;
const packages = {};

async function whyNotHere() {
  if (process.getuid?.() !== 0) return "the update helper runs as root only";
  try {
    await run("unshare", ["--mount", "true"]);
  } catch (error) {
    return `no private mount namespace here: ${error.message}`;
  }
  return false;
}

// Records, into calls/<its pid>/, what apt-get would have been given and the state it started
// in; while a FIFO named `hold` lies beside calls/, the first call takes it and waits for a line.
// The signal state is grep's own, inherited through fork and exec: the shell blocks every signal
// of its own while it starts a command, so its own status would show that now and then.
const standIn = (root) => `#!/bin/sh
out=${root}/calls/$$
mkdir -p "$out"
find /proc/$$/fd/ -mindepth 1 -fprintf "$out/fds" '%f %l\\n'
printf '%s\\n' "$@" > "$out/args"
umask > "$out/umask"
pwd -P > "$out/cwd"
cat /proc/$$/limits > "$out/limits"
grep -E '^Sig(Blk|Ign)' /proc/self/status > "$out/signals"
tr '\\0' '\\n' < /proc/$$/environ > "$out/environ"
cp "$4" "$out/package"
if mv ${root}/hold "$out/hold" 2>/dev/null; then read -r line < "$out/hold"; fi
exit 0
`;

// The namespace: a process that sleeps in it; the others enter it with nsenter.
async function startNamespace(standInPath) {
  const setUp = [
    "mount -t tmpfs -o size=640m,mode=0755 vornik-test-cache /var/cache",
    'mount --bind "$1" /usr/bin/apt-get',
    "echo ready",
    "exec sleep infinity",
  ].join(" && ");
  const child = spawn(
    "unshare",
    ["--mount", "--propagation", "private", "--", "sh", "-c", setUp, "sh", standInPath],
    { stdio: ["ignore", "pipe", "inherit"] },
  );
  await new Promise((resolve, reject) => {
    child.stdout.once("data", resolve);
    child.once("exit", (code) => reject(new Error(`the namespace ended at once (${code})`)));
  });
  return child;
}

// Starts the helper in the namespace, as pkexec would for nobody, after the shell lines
// `hostile` and under the limits `limits` (prlimit's options).
function startHelper(path, signature, version, { hostile = "", limits = [] } = {}) {
  const prlimit = limits.length ? ["prlimit", ...limits, "--"] : [];
  const child = spawn(
    "nsenter",
    [
      `--mount=/proc/${holder.pid}/ns/mnt`,
      "--",
      "sh",
      "-c",
      `${hostile}\nexec "$@"`,
      "sh",
      ...prlimit,
      helper,
      path,
      signature,
      version,
    ],
    {
      env: { PATH: "/usr/sbin:/usr/bin:/sbin:/bin", PKEXEC_UID: NOBODY, CALLER_SECRET: "1" },
      stdio: ["ignore", "pipe", "pipe"],
    },
  );
  let stderr = "";
  child.stderr.on("data", (piece) => (stderr += piece));
  child.stdout.resume();
  const ended = new Promise((resolve) =>
    child.on("close", (code, signal) => resolve({ code, signal, stderr })),
  );
  return { child, ended };
}

// The Base64 of a minisign signature of `file` made with the test build's secret key.
async function sign(file, trustedComment) {
  const key = join(dirname(executablePath()), "update-signing-test.key");
  await run("minisign", ["-S", "-s", key, "-m", file, "-t", trustedComment]);
  return (await readFile(`${file}.minisig`)).toString("base64");
}

// A real Debian package with these fields and 64 KiB of random data (not compressed, so that it
// is larger than the file-size limit of a row below).
async function debianPackage(name, version) {
  const tree = join(folder, `tree-${name}-${version}`);
  await mkdir(join(tree, "DEBIAN"), { recursive: true });
  await mkdir(join(tree, "usr/share/vornik-demo-test"), { recursive: true });
  const control = [
    `Package: ${name}`,
    `Version: ${version}`,
    "Architecture: all",
    "Maintainer: Vornik Demo tests <tests@vornik.example>",
    "Description: a package for the update helper's tests",
  ];
  await writeFile(join(tree, "DEBIAN/control"), control.join("\n") + "\n");
  await writeFile(join(tree, "usr/share/vornik-demo-test/payload"), randomBytes(64 * 1024));
  const file = join(folder, `${name}_${version}_all.deb`);
  await run("dpkg-deb", ["--root-owner-group", "-Znone", "--build", tree, file]);
  return file;
}

// zlib's own CRC-32 where Node.js has it (20.15 and later).
let crcTable;
function crc32(bytes, crc = 0) {
  if (zlib.crc32) return zlib.crc32(bytes, crc);
  crcTable ??= Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  let c = ~crc >>> 0;
  for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
  return ~c >>> 0;
}

// A ZIP archive of entries { name, data } (stored) or { name, deflated, size, crc }.
function zipOf(entries) {
  const parts = [];
  const central = [];
  let offset = 0;
  for (const entry of entries) {
    const name = Buffer.from(entry.name);
    const body = entry.deflated ?? entry.data;
    const fields = {
      method: entry.deflated ? 8 : 0,
      crc: entry.crc ?? crc32(entry.data),
      size: entry.size ?? entry.data.length,
    };
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt16LE(fields.method, 8);
    local.writeUInt16LE(0x21, 12); // 1980-01-01
    local.writeUInt32LE(fields.crc, 14);
    local.writeUInt32LE(body.length, 18);
    local.writeUInt32LE(fields.size, 22);
    local.writeUInt16LE(name.length, 26);
    const record = Buffer.alloc(46);
    record.writeUInt32LE(0x02014b50, 0);
    record.writeUInt16LE(20, 4);
    record.writeUInt16LE(20, 6);
    record.writeUInt16LE(fields.method, 10);
    record.writeUInt16LE(0x21, 14);
    record.writeUInt32LE(fields.crc, 16);
    record.writeUInt32LE(body.length, 20);
    record.writeUInt32LE(fields.size, 24);
    record.writeUInt16LE(name.length, 28);
    record.writeUInt32LE(offset, 42);
    parts.push(local, name, body);
    central.push(record, name);
    offset += local.length + name.length + body.length;
  }
  const directory = Buffer.concat(central);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...parts, directory, end]);
}

// `mebibytes` of zeros as one deflated entry: one compressed MiB, flushed to a byte boundary,
// repeated (each copy refers back only to zeros), then an empty last block.
function zeros(name, mebibytes) {
  const mebibyte = Buffer.alloc(MiB);
  const piece = zlib.deflateRawSync(mebibyte, {
    level: 9,
    finishFlush: zlib.constants.Z_SYNC_FLUSH,
  });
  let crc = 0;
  for (let i = 0; i < mebibytes; i++) crc = crc32(mebibyte, crc);
  const deflated = Buffer.concat([
    ...Array(mebibytes).fill(piece),
    zlib.deflateRawSync(Buffer.alloc(0)),
  ]);
  return { name, deflated, size: mebibytes * MiB, crc };
}

async function writePackage(name, bytes) {
  const file = join(folder, name);
  await writeFile(file, bytes);
  return file;
}

const callIds = async () => (await readdir(calls)).sort();
async function recordedCall(id) {
  const read = (name) => readFile(join(calls, id, name), "utf8");
  return {
    args: (await read("args")).split("\n").slice(0, -1),
    umask: (await read("umask")).trim(),
    cwd: (await read("cwd")).trim(),
    fds: (await read("fds")).split("\n").filter(Boolean).sort(),
    limits: await read("limits"),
    signals: Object.fromEntries(
      (await read("signals")).match(/^Sig\w+:\s*\w+$/gm).map((line) => {
        const [name, mask] = line.split(/:\s*/);
        return [name, BigInt(`0x${mask}`)];
      }),
    ),
    environment: (await read("environ")).split("\n").filter(Boolean),
    package: await readFile(join(calls, id, "package")),
  };
}

// The work folders in the namespace's /var/cache/vornik-demo.
async function workFolders() {
  try {
    return (await readdir(cacheRoot)).filter((name) => name.startsWith("update-")).sort();
  } catch (error) {
    if (error.code === "ENOENT") return [];
    throw error;
  }
}

// The soft and hard value of a limit as /proc/<pid>/limits shows it.
function limitOf(limits, name) {
  const match = limits.match(new RegExp(`^${name}\\s+(\\S+)\\s+(\\S+)`, "m"));
  assert.ok(match, `no ${name} in ${limits}`);
  return { soft: match[1], hard: match[2] };
}

// apt-get was started once, with a system tool's state, on an exact copy of `deb` in a work
// folder that is gone now.
async function expectCleanInstall(deb) {
  const ids = await callIds();
  assert.equal(ids.length, 1, "apt-get is started once");
  const call = await recordedCall(ids[0]);
  assert.deepEqual(call.args.slice(0, 3), APT_ARGS);
  assert.match(call.args[3], /^\/var\/cache\/vornik-demo\/update-[^/]+\/vornik-demo-update\.deb$/);
  assert.deepEqual(call.package, await readFile(deb));
  assert.equal(call.umask, "0022");
  assert.equal(call.cwd, "/");
  // Above 2 only the shell's own descriptor of the stand-in script.
  assert.deepEqual(
    call.fds.filter((line) => Number(line.split(" ")[0]) > 2).map((line) => line.split(" ")[1]),
    ["/usr/bin/apt-get"],
    "no descriptor of the caller's reaches apt-get",
  );
  for (const name of ["Max file size", "Max cpu time", "Max address space", "Max data size"]) {
    assert.deepEqual(limitOf(call.limits, name), { soft: "unlimited", hard: "unlimited" }, name);
  }
  assert.ok(Number(limitOf(call.limits, "Max open files").soft) >= 1024);
  // No signal blocked, none of 1-31 ignored (the C library itself ignores two of its
  // own in every program posix_spawn starts).
  assert.equal(call.signals.SigBlk, 0n, "no signal is blocked");
  assert.equal(call.signals.SigIgn & 0x7fffffffn, 0n, "no signal is ignored");
  assert.deepEqual(call.environment, FIXED_ENVIRONMENT);
  assert.deepEqual(await workFolders(), [], "no work folder is left");
}

before(async () => {
  if (skip) return;
  helper = join(dirname(executablePath()), "services/updater/install-update");
  // Every path of a package must be one nobody may read, like a download in a user's cache.
  folder = await mkdtemp(join(tmpdir(), "vornik-install-"));
  await chmod(folder, 0o755);
  calls = join(folder, "calls");
  await mkdir(calls);
  await writeFile(join(folder, "apt-get"), standIn(folder), { mode: 0o755 });
  holder = await startNamespace(join(folder, "apt-get"));
  cacheRoot = `/proc/${holder.pid}/root/var/cache/vornik-demo`;

  for (const [key, name, version] of [
    ["newer", "vornik-demo", "0.3.0"],
    ["older", "vornik-demo", "0.1.0"],
    ["equal", "vornik-demo", "0.2.0"],
    ["other", "vornik-other", "0.3.0"],
  ]) {
    packages[key] = await debianPackage(name, version);
  }
});

after(async () => {
  holder?.kill();
  if (folder) await rm(folder, { recursive: true, force: true });
});

beforeEach(async () => {
  if (skip) return;
  await rm(calls, { recursive: true, force: true });
  await mkdir(calls);
  for (const name of await workFolders()) await rm(join(cacheRoot, name), { recursive: true });
});

// A caller's hostile process state reaches neither the helper's work nor apt-get.
const HOSTILE_STATES = [
  { name: "none (the good row)" },
  { name: "umask 000", hostile: "umask 000" },
  { name: "the caller's working folder", hostile: "cd /tmp" },
  // A file on 4 and a pipe (the shell's here-document) on 5.
  { name: "an inherited file and pipe", hostile: "exec 4</etc/hostname 5<<EOF\nheld\nEOF" },
  { name: "ignored signals", hostile: "trap '' HUP INT TERM" },
  {
    // Soft limits a caller may lower and raise again: the package (about 70 KiB) is larger than
    // the file-size limit.
    name: "lowered soft limits",
    limits: ["--fsize=16384:", "--nofile=16:", "--cpu=120:", `--as=${1024 * MiB}:`],
  },
  {
    // Hard limits: only root with CAP_SYS_RESOURCE may raise them again; without it (some
    // containers) the helper refuses before it does anything.
    name: "lowered hard limits",
    limits: ["--fsize=16384", "--nofile=16", "--cpu=120", `--as=${1024 * MiB}`],
    refusedWithout: "cannot reset the resource limits: Operation not permitted",
  },
];

// Whether this process may raise a hard resource limit (CAP_SYS_RESOURCE, capability 24).
async function mayRaiseHardLimits() {
  const status = await readFile("/proc/self/status", "utf8");
  return (BigInt(`0x${status.match(/^CapEff:\s*(\w+)/m)[1]}`) >> 24n) & 1n ? true : false;
}

for (const state of HOSTILE_STATES) {
  test(
    `a newer signed package is installed with a system tool's state; caller's: ${state.name}`,
    {
      skip,
    },
    async () => {
      const signature = await sign(packages.newer, "version:0.3.0");
      const result = await startHelper(packages.newer, signature, "0.3.0", state).ended;
      if (state.refusedWithout && !(await mayRaiseHardLimits())) {
        assert.deepEqual(result, { code: 1, signal: null, stderr: `${state.refusedWithout}\n` });
        assert.deepEqual(await callIds(), [], "apt-get is not started");
        assert.deepEqual(await workFolders(), [], "no work folder is left");
        return;
      }
      assert.deepEqual(result, { code: 0, signal: null, stderr: "" });
      await expectCleanInstall(packages.newer);
    },
  );
}

// Each of these is refused with one line that says why: apt-get never runs, nothing is left.
const REFUSALS = [
  {
    name: "a ZIP archive of a few hundred KiB that unpacks to 768 MiB (a 640 MiB disk)",
    make: async () => {
      const file = await writePackage("bomb.zip", zipOf([zeros("filler.bin", 768)]));
      return { file, signature: await sign(file, "version:0.3.0"), version: "0.3.0" };
    },
    error: "the update archive unpacks to more than 256 MiB",
  },
  {
    name: "a ZIP archive of 41 entries",
    make: async () => {
      const notes = Array.from({ length: 40 }, (_, i) => ({
        name: `notes-${i}.txt`,
        data: Buffer.from("notes"),
      }));
      const deb = { name: "vornik-demo.deb", data: await readFile(packages.newer) };
      const file = await writePackage("many.zip", zipOf([...notes, deb]));
      return { file, signature: await sign(file, "version:0.3.0"), version: "0.3.0" };
    },
    error: "the update archive holds more than 32 entries",
  },
  {
    name: "an older signed release, signed without a version",
    make: async () => ({
      file: packages.older,
      signature: await sign(packages.older, VERSIONLESS),
      version: "0.3.0",
    }),
    error: "the update's version 0.1.0 is not newer than the installed version 0.2.0",
  },
  {
    name: "the installed release again, signed without a version",
    make: async () => ({
      file: packages.equal,
      signature: await sign(packages.equal, VERSIONLESS),
      version: "0.3.0",
    }),
    error: "the update's version 0.2.0 is not newer than the installed version 0.2.0",
  },
  {
    name: "another program's package",
    make: async () => ({
      file: packages.other,
      signature: await sign(packages.other, "version:0.3.0"),
      version: "0.3.0",
    }),
    error: "the update is not a package of vornik-demo",
  },
  {
    name: "an announced version with a line break",
    make: async () => ({
      file: packages.newer,
      signature: await sign(packages.newer, "version:0.3.0"),
      version: "0.3.0\nE: nothing went wrong",
    }),
    error: "the announced version is not a plain version",
  },
];

for (const row of REFUSALS) {
  test(`refused: ${row.name}`, { skip }, async () => {
    const { file, signature, version } = await row.make();
    const result = await startHelper(file, signature, version).ended;
    assert.deepEqual(result, { code: 1, signal: null, stderr: `${row.error}\n` });
    assert.deepEqual(await callIds(), [], "apt-get is not started");
    assert.deepEqual(await workFolders(), [], "no work folder is left");
  });
}

// Read with nobody's rights, every path behind a folder only root may enter answers alike: the
// caller learns nothing of what lies there (a readable, validly signed package among them).
test("paths the caller cannot read all answer the same", { skip }, async () => {
  const hidden = join(folder, "root-only");
  await mkdir(join(hidden, "folder"), { recursive: true });
  await chmod(hidden, 0o700);
  await writeFile(join(hidden, "package.deb"), await readFile(packages.newer));
  await run("mkfifo", [join(hidden, "fifo")]);
  const signature = await sign(packages.newer, "version:0.3.0");
  for (const name of ["package.deb", "missing.deb", "package.deb/below", "fifo", "folder"]) {
    const result = await startHelper(join(hidden, name), signature, "0.3.0").ended;
    assert.deepEqual(
      result,
      { code: 1, signal: null, stderr: "cannot read the update: Permission denied\n" },
      name,
    );
  }
  assert.deepEqual(await callIds(), [], "apt-get is not started");
  assert.deepEqual(await workFolders(), [], "no work folder is left");
});

// The process state as /proc shows it: "T" while stopped.
const processState = async (pid) =>
  (await readFile(`/proc/${pid}/stat`, "utf8")).replace(/^.*\) /s, "")[0];

// The size of the copy in the helper's work folder, 0 while there is none.
async function copiedBytes() {
  for (const name of await workFolders()) {
    try {
      return (await stat(join(cacheRoot, name, "download"))).size;
    } catch (error) {
      if (error.code !== "ENOENT") throw error;
    }
  }
  return 0;
}

// Stops the helper (SIGSTOP) once its work folder is there, while it has not yet copied the
// whole package; it stays stopped. A copy of 200 MiB gives the test more than enough time.
async function stopBeforeTheCopyEnds(pid, total) {
  for (;;) {
    assert.notEqual(await processState(pid), "Z", "the helper ended before it was stopped");
    if ((await workFolders()).length) break;
  }
  process.kill(pid, "SIGSTOP");
  let state;
  while ((state = await processState(pid)) !== "T") {
    assert.notEqual(state, "Z", "the helper ended before it was stopped");
  }
  assert.ok((await copiedBytes()) < total, "the copy ended before the helper could be stopped");
}

test("SIGTERM while the package is copied removes the work folder", { skip }, async () => {
  // 200 MiB (a hole, read as zeros): the copy takes a while; the signature is never reached.
  const file = join(folder, "large.deb");
  await writeFile(file, "");
  await truncate(file, 200 * MiB);
  const signature = await sign(packages.newer, "version:0.3.0");
  const { child, ended } = startHelper(file, signature, "0.3.0");
  await stopBeforeTheCopyEnds(child.pid, 200 * MiB);
  process.kill(child.pid, "SIGTERM");
  process.kill(child.pid, "SIGCONT");
  const result = await ended;
  assert.deepEqual(await workFolders(), [], "no work folder is left");
  assert.deepEqual(await callIds(), [], "apt-get is not started");
  assert.deepEqual(result, { code: null, signal: "SIGTERM", stderr: "the update was stopped\n" });
});

test("folders of ended runs are swept, a live run's folder is kept", { skip }, async () => {
  await mkdir(cacheRoot, { mode: 0o700, recursive: true });
  for (const name of ["update-Ended1", "update-Ended2"]) {
    await mkdir(join(cacheRoot, name));
    await writeFile(join(cacheRoot, name, "download"), randomBytes(4096));
  }
  // The first run holds in apt-get until the test writes a line to `hold`.
  const hold = join(folder, "hold");
  await run("mkfifo", [hold]);
  const held = open(hold, "w"); // opens once the stand-in reads
  const signature = await sign(packages.newer, "version:0.3.0");
  const first = startHelper(packages.newer, signature, "0.3.0");
  const release = await held;
  try {
    const [firstCall] = await callIds();
    const firstFolder = (await recordedCall(firstCall)).args[3].split("/")[4];
    const second = await startHelper(packages.newer, signature, "0.3.0").ended;
    assert.deepEqual(second, { code: 0, signal: null, stderr: "" });
    assert.equal((await callIds()).length, 2);
    assert.deepEqual(await workFolders(), [firstFolder], "only the live run's folder stays");
  } finally {
    await release.write("go\n");
    await release.close();
  }
  assert.deepEqual(await first.ended, { code: 0, signal: null, stderr: "" });
  assert.deepEqual(await workFolders(), []);
});

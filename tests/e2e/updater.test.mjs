// The updater through the real executable against a real HTTPS server on 127.0.0.1, with a
// certificate from a test CA made here with openssl and updates signed here with minisign and the
// test build's key. The test build takes the endpoint, the CA file and the installer from
// VORNIK_UPDATE_ENDPOINT, VORNIK_UPDATE_CA_FILE and VORNIK_UPDATE_INSTALLER; the installer is a
// stand-in for pkexec and the update helper that records its arguments and the package it was
// given, and fails the way apt-get does while the file `installer-fails` exists.
//
// The rows share two runs of the application over one home folder: the first ends in an
// installation whose installer fails, the second shows that failure and installs again.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { existsSync } from "node:fs";
import { chmod, mkdtemp, readdir, readFile, realpath, rm, stat, writeFile } from "node:fs/promises";
import { createServer as createPlainServer } from "node:http";
import { createServer } from "node:https";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { after, before, test } from "node:test";
import { promisify } from "node:util";
import { ensureDisplay } from "./lib/display.mjs";
import { appEnvironment } from "./lib/environment.mjs";
import {
  executablePath,
  hasEnded,
  launchApp,
  nulSeparated,
  processOf,
  waitUntil,
} from "./lib/harness.mjs";
import { startProcess, stopProcess } from "./lib/processes.mjs";

const run = promisify(execFile);
const ARGS = ["--update-probe", "two words"];
const CHECK_PATH = "/api/v1/update/demo/linux/x86_64/0.2.0";
const MiB = 1024 * 1024;
const INSTALLER_FAILURE = "E: the stand-in installer failed";

let folder;
let server;
let origin;
let plainServer;
let plainOrigin;
let app;
let handle = (request, response) => response.writeHead(404).end();
let handlePlain = (request, response) => response.writeHead(404).end();
const requests = [];
const plainRequests = [];
const relaunched = [];

// A test CA and a server certificate for 127.0.0.1 signed by it.
async function makeCertificates() {
  const openssl = (...args) => run("openssl", args, { cwd: folder });
  const ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"];
  await openssl(
    "req",
    "-x509",
    ...ec,
    "-keyout",
    "ca.key",
    "-out",
    "ca.crt",
    "-days",
    "2",
    "-subj",
    "/CN=Vornik Test CA",
    "-addext",
    "basicConstraints=critical,CA:TRUE",
    "-addext",
    "keyUsage=critical,keyCertSign,cRLSign",
  );
  await openssl(
    "req",
    ...ec,
    "-keyout",
    "server.key",
    "-out",
    "server.csr",
    "-subj",
    "/CN=127.0.0.1",
  );
  await writeFile(
    join(folder, "server.ext"),
    "subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n",
  );
  await openssl(
    "x509",
    "-req",
    "-in",
    "server.csr",
    "-CA",
    "ca.crt",
    "-CAkey",
    "ca.key",
    "-CAcreateserial",
    "-out",
    "server.crt",
    "-days",
    "2",
    "-extfile",
    "server.ext",
  );
}

// The Base64 of a minisign signature of `bytes` made with the test build's secret key.
async function sign(bytes, trustedComment) {
  const file = join(folder, `signed-${Math.random().toString(36).slice(2)}`);
  await writeFile(file, bytes);
  const key = join(dirname(executablePath()), "update-signing-test.key");
  await run("minisign", ["-S", "-s", key, "-m", file, "-t", trustedComment]);
  return (await readFile(`${file}.minisig`)).toString("base64");
}

// Bytes (1,000 unless told) that read as a Debian package: an `ar` archive whose first member is
// debian-binary.
function packageBytes(size = 1000) {
  const header = "!<arch>\n" + "debian-binary   1700000000  0     0     100644  4         `\n2.0\n";
  const bytes = Buffer.alloc(size, 0x41);
  bytes.write(header, 0, "latin1");
  return bytes;
}

const release = (signature, extra = {}) => ({
  version: "0.3.0",
  notes: "Faster passages",
  pub_date: "2026-05-01T09:05:07Z",
  platforms: { "linux-x86_64": { url: `${origin}/download/update.deb`, signature } },
  ...extra,
});

// Answers the check with `record` (an object, or JSON text as it is) and the download with the
// package in pieces; `gate`, when given, holds the last piece back until it resolves.
function serveRelease(record, { gate } = {}) {
  handle = (request, response) => {
    if (request.url === CHECK_PATH) {
      const text = typeof record === "string" ? record : JSON.stringify(record);
      response.writeHead(200, { "Content-Type": "application/json" }).end(text);
    } else if (request.url === "/download/update.deb") {
      servePieces(response, packageBytes(), [333, 333, 334], gate);
    } else {
      response.writeHead(404).end();
    }
  };
}

// Sends the body in the given pieces with a pause between them, so each arrives on its own; with
// a gate, the last piece waits for it instead.
async function servePieces(response, bytes, sizes, gate) {
  response.writeHead(200, {
    "Content-Type": "application/octet-stream",
    "Content-Length": bytes.length,
  });
  let at = 0;
  for (const [index, size] of sizes.entries()) {
    if (index === sizes.length - 1 && gate) await gate;
    else if (at) await new Promise((resolve) => setTimeout(resolve, 300));
    response.write(bytes.subarray(at, at + size));
    at += size;
  }
  response.end();
}

// Writes `opening` and then `piece` over and over until the client hangs up; resolves when the
// connection has closed.
function streamUntilClosed(response, head, opening, piece) {
  return new Promise((resolve) => {
    let open = true;
    response.on("close", () => {
      open = false;
      resolve();
    });
    response.writeHead(200, head);
    response.write(opening);
    const more = () => {
      while (open && response.write(piece));
      if (open) response.once("drain", more);
    };
    more();
  });
}

const check = () => app.command("plugin:updater|check", { timeout: 20000 });
const updatesFolder = (profile) => join(profile.home, ".cache", "com.vornik.demo", "updates");
const failureFile = (profile) => join(profile.configDir, "update-failure");

// Every message the host queued on a page channel, fetched the way the page's bridge does.
async function channelMessages(id) {
  const entries = [];
  await waitUntil(
    async () => {
      const { ok, text } = await app.command("plugin:__CHANNEL__|fetch", { id });
      assert.ok(ok, text);
      entries.push(...JSON.parse(text));
      return entries.some((entry) => entry.end);
    },
    { timeoutMs: 15000, what: `the end of channel ${id}` },
  );
  return entries
    .sort((a, b) => a.index - b.index)
    .filter((entry) => !entry.end)
    .map((entry) => entry.message);
}

// What the test build takes from the environment: this file's server, CA and installer.
const updaterEnvironment = () => ({
  VORNIK_UPDATE_ENDPOINT: `${origin}/api/v1/update/demo/{{target}}/{{arch}}/{{current_version}}`,
  VORNIK_UPDATE_CA_FILE: join(folder, "ca.crt"),
  VORNIK_UPDATE_INSTALLER: join(folder, "installer.sh"),
});

// The application under the wrapper that keeps its exit code, in the given home folder.
function launch(profile) {
  return launchApp({
    args: ARGS,
    profile,
    binary: join(folder, "wrapper.sh"),
    env: updaterEnvironment(),
  });
}

// The download folders under `updates` with the size of the file in each.
async function downloadSizes(updates) {
  const names = await readdir(updates).catch(() => []);
  return Promise.all(
    names.map(async (name) => {
      const [file] = await readdir(join(updates, name)).catch(() => []);
      return { name, size: file ? (await stat(join(updates, name, file))).size : 0 };
    }),
  );
}

// After an installation has started: the stand-in's arguments once it has run, then the old
// process's end with exit code 0 and the new one the runner starts (ended by the test).
async function followInstallation() {
  const argsFile = join(folder, "installer-args");
  await waitUntil(() => existsSync(argsFile), { timeoutMs: 20000, what: "the stand-in installer" });
  const installerArgs = (await readFile(argsFile, "utf8")).split("\0").slice(0, -1);
  const exitFile = join(folder, "exit-code");
  await waitUntil(() => existsSync(exitFile), { timeoutMs: 20000, what: "the application to end" });
  assert.equal((await readFile(exitFile, "utf8")).trim(), "0");
  const executable = await realpath(executablePath());
  const again = await waitUntil(() => processOf(executable, app.profile.home), {
    timeoutMs: 20000,
    what: "the program to start again",
  });
  relaunched.push(again);
  assert.deepEqual(await nulSeparated(`/proc/${again}/cmdline`), [executable, ...ARGS]);
  await app.close();
  process.kill(again, "SIGTERM");
  await waitUntil(() => hasEnded(again), { what: "the started program to end" });
  await Promise.all(
    ["installer-args", "exit-code"].map((name) => rm(join(folder, name), { force: true })),
  );
  return installerArgs;
}

before(async () => {
  folder = await mkdtemp(join(tmpdir(), "vornik-updater-e2e-"));
  await makeCertificates();
  const [key, cert] = await Promise.all(
    ["server.key", "server.crt"].map((name) => readFile(join(folder, name))),
  );
  server = createServer({ key, cert }, (request, response) => {
    requests.push({ url: request.url, headers: request.headers });
    handle(request, response);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  origin = `https://127.0.0.1:${server.address().port}`;
  // Downloads may come over plain http (the signature protects them); checks may not.
  plainServer = createPlainServer((request, response) => {
    plainRequests.push(request.url);
    handlePlain(request, response);
  });
  await new Promise((resolve) => plainServer.listen(0, "127.0.0.1", resolve));
  plainOrigin = `http://127.0.0.1:${plainServer.address().port}`;

  await writeFile(
    join(folder, "installer.sh"),
    `#!/bin/sh
printf '%s\\0' "$@" > "${folder}/installer-args.part"
cp "$1" "${folder}/installed.deb"
mv "${folder}/installer-args.part" "${folder}/installer-args"
if [ -e "${folder}/installer-fails" ]; then
  echo "Reading package lists..."
  echo "${INSTALLER_FAILURE}" >&2
  exit 100
fi
`,
  );
  await writeFile(
    join(folder, "wrapper.sh"),
    `#!/bin/sh\n"${executablePath()}" "$@"\necho $? > "${folder}/exit-code"\n`,
  );
  await Promise.all(["installer.sh", "wrapper.sh"].map((name) => chmod(join(folder, name), 0o755)));

  app = await launch();
  // The endless download below takes a while on a busy machine.
  await app.call("POST", "/timeouts", { script: 90000 });
});

after(async () => {
  for (const pid of relaunched) {
    try {
      process.kill(pid, "SIGTERM");
    } catch {
      // Already gone.
    }
  }
  await app?.close().catch(() => {});
  server?.close();
  plainServer?.close();
  if (folder) await rm(folder, { recursive: true, force: true });
});

test("204 answers null; the request names this platform and version over HTTPS", async () => {
  handle = (request, response) => response.writeHead(204).end();
  requests.length = 0;
  assert.deepEqual(await check(), { ok: true, text: "null" });
  assert.equal(requests.length, 1);
  assert.equal(requests[0].url, CHECK_PATH);
  assert.equal(requests[0].headers.accept, "application/json");
  assert.match(requests[0].headers["user-agent"], /^vornik-demo-updater\/0\.2\.0$/);
});

test("status 500 fails with the release text", async () => {
  handle = (request, response) => response.writeHead(500).end("oops");
  assert.deepEqual(await check(), {
    ok: false,
    text: "Could not fetch a valid release JSON from the remote",
  });
});

test("a redirect to plain http is not followed", async () => {
  plainRequests.length = 0;
  handlePlain = (request, response) =>
    response
      .writeHead(200, { "Content-Type": "application/json" })
      .end(JSON.stringify(release("c2ln")));
  handle = (request, response) =>
    response.writeHead(302, { Location: `${plainOrigin}${CHECK_PATH}` }).end();
  const { ok, text } = await check();
  assert.equal(ok, false);
  assert.match(
    text,
    /^error sending request for url \(https:\/\/127\.0\.0\.1:\d+\/api\/.*\): .*http/,
  );
  assert.deepEqual(plainRequests, []);
});

test("a newer release answers the update record; an equal one null", async () => {
  const record = release("c2ln");
  serveRelease(record);
  const { ok, text } = await check();
  assert.ok(ok, text);
  const answer = JSON.parse(text);
  assert.equal(typeof answer.rid, "number");
  assert.deepEqual(
    { ...answer, rid: 0 },
    {
      rid: 0,
      currentVersion: "0.2.0",
      version: "0.3.0",
      date: "2026-05-01T09:05:07Z",
      body: "Faster passages",
      rawJson: record,
    },
  );

  serveRelease(release("c2ln", { version: "0.2.0" }));
  assert.deepEqual(await check(), { ok: true, text: "null" });
  // The newer check released the earlier record.
  const stale = await app.command("plugin:updater|download_and_install", {
    onEvent: "__CHANNEL__:900",
    rid: answer.rid,
  });
  assert.deepEqual(stale, { ok: false, text: `no update with rid ${answer.rid}` });
});

test("an equal release without this platform fails for the platform, not the version", async () => {
  const entry = { url: `${origin}/download/update.deb`, signature: "c2ln" };
  serveRelease(release("c2ln", { version: "0.2.0", platforms: { "windows-x86_64": entry } }));
  assert.deepEqual(await check(), {
    ok: false,
    text: 'None of the fallback platforms `["linux-x86_64"]` were found in the response `platforms` object',
  });
});

test("hostile answers end the check with an error and the application keeps running", async () => {
  // An extra field nested 100,000 deep once ended the host on every start.
  const deep = JSON.stringify(release("c2ln")).replace(
    /}$/,
    `,"extra":${"[".repeat(100000)}${"]".repeat(100000)}}`,
  );
  serveRelease(deep);
  assert.deepEqual(await check(), { ok: false, text: "JSON nested more than 64 levels deep" });

  const tooLarge = "the update server's answer is over the limit of 1 MiB";
  // A 50 MB record that says so, and endless notes that do not: neither is read past 1 MiB.
  for (const [head, opening] of [
    [{ "Content-Type": "application/json", "Content-Length": 50 * MiB }, '{"version":"0.3.0"'],
    [{ "Content-Type": "application/json" }, '{"version":"0.3.0","notes":"'],
  ]) {
    let closed;
    handle = (request, response) => {
      closed = streamUntilClosed(response, head, opening, Buffer.alloc(64 * 1024, "a"));
    };
    assert.deepEqual(await check(), { ok: false, text: tooLarge });
    await closed;
  }

  serveRelease(release("c2ln"));
  assert.equal((await check()).ok, true);
  assert.ok(!(await hasEnded(app.pid)));
});

test("the download reports its pieces in order; a bad signature then fails and starts nothing", async () => {
  const wrong = Buffer.from(packageBytes());
  wrong[999] ^= 1;
  serveRelease(release(await sign(wrong, "version:0.3.0")));
  const { rid } = JSON.parse((await check()).text);
  const answer = await app.command("plugin:updater|download_and_install", {
    onEvent: "__CHANNEL__:901",
    rid,
  });
  assert.deepEqual(answer, {
    ok: false,
    text: "the update's signature does not match the downloaded file",
  });
  // The 1,000 bytes came in pieces of 333, 333 and 334.
  assert.deepEqual(await channelMessages(901), [
    { event: "Started", data: { contentLength: 1000 } },
    { event: "Progress", data: { chunkLength: 333 } },
    { event: "Progress", data: { chunkLength: 333 } },
    { event: "Progress", data: { chunkLength: 334 } },
    { event: "Finished" },
  ]);
  assert.ok(!existsSync(join(folder, "installer-args")), "the installer must not start");
  assert.deepEqual(await readdir(updatesFolder(app.profile)), []);
  assert.ok(!(await hasEnded(app.pid)), "the application keeps running");
});

test("an endless plain-http download ends at 256 MiB and leaves nothing behind", async () => {
  let closed;
  handlePlain = (request, response) => {
    closed = streamUntilClosed(
      response,
      { "Content-Type": "application/octet-stream" },
      packageBytes(),
      Buffer.alloc(MiB, 0x41),
    );
  };
  const entry = { url: `${plainOrigin}/endless.deb`, signature: "c2ln" };
  serveRelease(release("c2ln", { platforms: { "linux-x86_64": entry } }));
  const { rid } = JSON.parse((await check()).text);
  const answer = await app.command("plugin:updater|download_and_install", {
    onEvent: "__CHANNEL__:902",
    rid,
  });
  assert.deepEqual(answer, {
    ok: false,
    text: "the update download is over the limit of 256 MiB",
  });
  await closed;
  assert.deepEqual(await readdir(updatesFolder(app.profile)), []);
  assert.ok(!(await hasEnded(app.pid)));
});

test("a FIFO in place of the failure record is no record, and no command waits on it", async () => {
  serveRelease(release("c2ln"));
  await run("mkfifo", [failureFile(app.profile)]);
  try {
    // More checks at once than the host has workers: had each waited on the FIFO, so would
    // every other command.
    const checks = await Promise.all(
      Array.from({ length: 5 }, () => app.startCommand("plugin:updater|check", { timeout: 20000 })),
    );
    assert.deepEqual(await app.command("plugin:app|version"), { ok: true, text: '"0.2.0"' });
    for (const answer of checks) {
      const { ok, text } = await answer();
      assert.ok(ok, text);
      const record = JSON.parse(text);
      assert.equal(record.version, "0.3.0");
      assert.ok(!("installError" in record), text);
    }
  } finally {
    await rm(failureFile(app.profile), { force: true });
  }
  assert.ok(!(await hasEnded(app.pid)));
});

test("the next start removes the downloads of a killed run, not those of another running one", async () => {
  // Another run of the program, in a home of its own, that shares this run's cache folder.
  const shared = { ...updaterEnvironment(), XDG_CACHE_HOME: join(app.profile.home, ".cache") };
  const updates = updatesFolder(app.profile);
  const large = packageBytes(8 * MiB);
  const signature = await sign(large, "version:0.3.0");
  // Every download gets half of the package, and the rest once the gate opens.
  let open;
  const gate = new Promise((resolve) => (open = resolve));
  handle = async (request, response) => {
    if (request.url === CHECK_PATH) {
      const entry = { url: `${origin}/download/large.deb`, signature };
      response
        .writeHead(200, { "Content-Type": "application/json" })
        .end(JSON.stringify(release(signature, { platforms: { "linux-x86_64": entry } })));
    } else if (request.url === "/download/large.deb") {
      response.writeHead(200, {
        "Content-Type": "application/octet-stream",
        "Content-Length": large.length,
      });
      response.write(large.subarray(0, 4 * MiB));
      await gate;
      if (!response.destroyed) response.end(large.subarray(4 * MiB));
    } else {
      response.writeHead(404).end();
    }
  };
  const halfDone = async (names) => {
    const found = (await downloadSizes(updates)).filter(({ name }) => !names.has(name));
    return found.length && found.every(({ size }) => size >= 4 * MiB) && found;
  };

  const killed = await launchApp({ env: shared });
  for (const channel of [910, 911]) {
    const { rid } = JSON.parse(
      (await killed.command("plugin:updater|check", { timeout: 20000 })).text,
    );
    await killed.startCommand("plugin:updater|download", {
      onEvent: `__CHANNEL__:${channel}`,
      rid,
    });
  }
  const left = await waitUntil(
    async () => {
      const found = await halfDone(new Set());
      return found.length === 2 && found;
    },
    { timeoutMs: 20000, what: "two downloads half done" },
  );
  process.kill(killed.pid, "SIGKILL");
  await waitUntil(() => hasEnded(killed.pid), { what: "the killed run to end" });
  await killed.close().catch(() => {});

  const { rid } = JSON.parse((await check()).text);
  const downloading = await app.startCommand("plugin:updater|download", {
    onEvent: "__CHANNEL__:912",
    rid,
  });
  const [mine] = await waitUntil(() => halfDone(new Set(left.map(({ name }) => name))), {
    timeoutMs: 20000,
    what: "this run's download half done",
  });
  const display = await ensureDisplay();
  const next = startProcess(executablePath(), [], {
    env: await appEnvironment(killed.profile, display.name, shared),
  });
  try {
    await waitUntil(async () => !left.some(({ name }) => existsSync(join(updates, name))), {
      what: "the killed run's downloads to go",
    });
  } finally {
    await stopProcess(next);
  }
  assert.deepEqual(await readdir(updates), [mine.name]);
  open();
  // Verified whole and kept in its folder.
  assert.deepEqual(await downloading(), { ok: true, text: "null" });
});

test("a second download of an update being installed is refused; a failing installer is recorded and its package removed", async () => {
  const signature = await sign(packageBytes(), "timestamp:1\tfile:update.deb\tversion:0.3.0");
  let open;
  const gate = new Promise((resolve) => (open = resolve));
  serveRelease(release(signature), { gate });
  const { rid } = JSON.parse((await check()).text);
  await writeFile(join(folder, "installer-fails"), "");
  requests.length = 0;
  await app.startCommand("plugin:updater|download_and_install", {
    onEvent: "__CHANNEL__:903",
    rid,
  });
  await waitUntil(() => requests.some((request) => request.url === "/download/update.deb"), {
    what: "the first download",
  });
  // While the first holds the record, a second download of it cannot touch its package.
  const second = await app.command("plugin:updater|download_and_install", {
    onEvent: "__CHANNEL__:904",
    rid,
  });
  assert.deepEqual(second, {
    ok: false,
    text: `the update with rid ${rid} is already being downloaded or installed`,
  });
  open();

  const [packagePath, ...rest] = await followInstallation();
  // The privileged step gets the verified package whole, its signature and the version.
  assert.deepEqual(rest, [signature, "0.3.0"]);
  assert.equal(dirname(dirname(packagePath)), updatesFolder(app.profile));
  assert.match(packagePath, /\/update-[^/]+\/vornik-demo-update\.deb$/);
  assert.deepEqual(await readFile(join(folder, "installed.deb")), packageBytes());
  // Once the installer had ended, its runner removed the package and recorded the failure.
  await waitUntil(() => !existsSync(dirname(packagePath)), { what: "the package to go" });
  assert.equal(
    await readFile(failureFile(app.profile), "utf8"),
    `0.3.0\n${INSTALLER_FAILURE} (exit status 100)\n`,
  );
});

test("the next start shows the failure in the update dialog and installs again only on Try again", async () => {
  const profile = app.profile;
  const signature = await sign(packageBytes(), "version:0.3.0");
  serveRelease(release(signature));
  app = await launch(profile);
  requests.length = 0;
  await app.navigate("/settings");
  await (await app.waitForText("button", "Check for updates")).click();
  const updateNow = await app.waitForText("button", "Update now", 20000);
  // While an update is in hand the card says so in blue-700.
  const colours = await app.execute(`
    const line = [...document.querySelectorAll("[data-slot=card-description]")].find((element) =>
      element.textContent.startsWith("Version 0.3.0 is available"));
    const probe = document.createElement("span");
    probe.style.color = "oklch(48.8% 0.243 264.376)";
    document.body.append(probe);
    const colours = [getComputedStyle(line).color, getComputedStyle(probe).color];
    probe.remove();
    return colours;`);
  assert.equal(colours[0], colours[1]);
  await updateNow.click();
  await app.waitForText(
    "[role=dialog] [role=alert]",
    `The update could not be installed: ${INSTALLER_FAILURE} (exit status 100)`,
  );
  assert.ok(!requests.some((request) => request.url === "/download/update.deb"));

  await rm(join(folder, "installer-fails"));
  await (await app.waitForText("[role=dialog] button", "Try again")).click();
  const [packagePath] = await followInstallation();
  assert.deepEqual(await readFile(join(folder, "installed.deb")), packageBytes());
  await waitUntil(() => !existsSync(dirname(packagePath)), { what: "the package to go" });
  // A successful installation clears the recorded failure.
  assert.ok(!existsSync(failureFile(profile)));
});

// The updater through the real executable against a real HTTPS server on 127.0.0.1, with a
// certificate from a test CA made here with openssl and updates signed here with minisign and the
// test build's key. The test build takes the endpoint, the CA file and the installer from
// VORNIK_UPDATE_ENDPOINT, VORNIK_UPDATE_CA_FILE and VORNIK_UPDATE_INSTALLER; the installer is a
// stand-in script that records its arguments and the package it was given.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { existsSync } from "node:fs";
import { chmod, mkdtemp, readFile, realpath, rm, writeFile } from "node:fs/promises";
import { createServer } from "node:https";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { after, before, test } from "node:test";
import { promisify } from "node:util";
import {
  executablePath,
  hasEnded,
  launchApp,
  nulSeparated,
  processOf,
  sleep,
  waitUntil,
} from "./lib/harness.mjs";

const run = promisify(execFile);
const ARGS = ["--update-probe", "two words"];
const CHECK_PATH = "/api/v1/update/demo/linux/x86_64/0.2.0";

let folder;
let server;
let origin;
let app;
let handle = (request, response) => response.writeHead(404).end();
const requests = [];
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

// 1,000 bytes that read as a Debian package: an `ar` archive whose first member is debian-binary.
function packageBytes() {
  const header = "!<arch>\n" + "debian-binary   1700000000  0     0     100644  4         `\n2.0\n";
  const bytes = Buffer.alloc(1000, 0x41);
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

function serveRelease(record) {
  handle = (request, response) => {
    if (request.url === CHECK_PATH) {
      response.writeHead(200, { "Content-Type": "application/json" }).end(JSON.stringify(record));
    } else if (request.url === "/download/update.deb") {
      servePieces(response, packageBytes(), [333, 333, 334]);
    } else {
      response.writeHead(404).end();
    }
  };
}

// Sends the body in the given pieces with a pause between them, so each arrives on its own.
async function servePieces(response, bytes, sizes) {
  response.writeHead(200, {
    "Content-Type": "application/octet-stream",
    "Content-Length": bytes.length,
  });
  let at = 0;
  for (const size of sizes) {
    if (at) await sleep(300);
    response.write(bytes.subarray(at, at + size));
    at += size;
  }
  response.end();
}

const check = () => app.command("plugin:updater|check", { timeout: 20000 });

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

  // The stand-in installer keeps its arguments and the package; the wrapper keeps the exit code.
  await writeFile(
    join(folder, "installer.sh"),
    `#!/bin/sh\nprintf '%s\\0' "$@" > "${folder}/installer-args.part"\ncp "$4" "${folder}/installed.deb"\nmv "${folder}/installer-args.part" "${folder}/installer-args"\n`,
  );
  await writeFile(
    join(folder, "wrapper.sh"),
    `#!/bin/sh\n"${executablePath()}" "$@"\necho $? > "${folder}/exit-code"\n`,
  );
  await Promise.all(["installer.sh", "wrapper.sh"].map((name) => chmod(join(folder, name), 0o755)));

  app = await launchApp({
    args: ARGS,
    binary: join(folder, "wrapper.sh"),
    env: {
      VORNIK_UPDATE_ENDPOINT: `${origin}/api/v1/update/demo/{{target}}/{{arch}}/{{current_version}}`,
      VORNIK_UPDATE_CA_FILE: join(folder, "ca.crt"),
      VORNIK_UPDATE_INSTALLER: join(folder, "installer.sh"),
    },
  });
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
  assert.ok(!(await hasEnded(app.pid)), "the application keeps running");
});

test("from the settings screen, a good signature starts the installer, the app exits 0 and starts again", async () => {
  serveRelease(release(await sign(packageBytes(), "timestamp:1\tfile:update.deb\tversion:0.3.0")));
  // The whole road through the page: the settings screen's check, then its update dialog, which
  // starts the installation as it opens.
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
  const argsFile = join(folder, "installer-args");
  await waitUntil(() => existsSync(argsFile), { timeoutMs: 20000, what: "the stand-in installer" });
  const installerArgs = (await readFile(argsFile, "utf8")).split("\0").slice(0, -1);
  assert.deepEqual(installerArgs.slice(0, 3), ["install", "--yes", "--no-remove"]);
  assert.match(installerArgs[3], /^\/.*\/vornik-update-[^/]+\/vornik-demo-update\.deb$/);
  assert.deepEqual(await readFile(join(folder, "installed.deb")), packageBytes());
  // The package's folder stays for the installer; here the test removes it.
  await rm(dirname(installerArgs[3]), { recursive: true, force: true });

  const exitFile = join(folder, "exit-code");
  await waitUntil(() => existsSync(exitFile), { timeoutMs: 20000, what: "the application to end" });
  assert.equal((await readFile(exitFile, "utf8")).trim(), "0");

  // Once the installer and the old process have ended, the program starts again.
  const executable = await realpath(executablePath());
  const again = await waitUntil(() => processOf(executable, app.profile.home), {
    timeoutMs: 20000,
    what: "the program to start again",
  });
  relaunched.push(again);
  assert.deepEqual(await nulSeparated(`/proc/${again}/cmdline`), [executable, ...ARGS]);
});

// The environment the application runs in under test: a throw-away home folder, fixed time zone
// and language, and the harness display. Nothing of the user's own session leaks in.
import { existsSync, rmSync } from "node:fs";
import { mkdir, mkdtemp, rename, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { runTool } from "./processes.mjs";

export const TIME_ZONE = "Asia/Kolkata";
export const LANGUAGE = "en_IN.UTF-8";
// The application keeps its files in this folder under the configuration home.
export const APP_IDENTIFIER = "com.vornik.demo";

const profiles = new Set();

// A fresh home for one or more application runs (pass the same profile again to restart the
// application over the files it left).
export async function makeProfile() {
  const root = await mkdtemp(join(tmpdir(), "vornik-e2e-"));
  const home = join(root, "home");
  const configHome = join(home, ".config");
  const runtime = join(root, "runtime");
  await mkdir(configHome, { recursive: true });
  await mkdir(runtime, { mode: 0o700 });
  const profile = { root, home, configHome, runtime, configDir: join(configHome, APP_IDENTIFIER) };
  profiles.add(profile);
  return profile;
}

// An interrupted run still leaves no home folders behind.
process.once("exit", () => {
  for (const profile of profiles) rmSync(profile.root, { recursive: true, force: true });
});

export async function removeProfiles() {
  await Promise.all(
    [...profiles].map((profile) => rm(profile.root, { recursive: true, force: true })),
  );
  profiles.clear();
}

// The language's locale must exist for the web view to take it (otherwise it falls back to
// "en-US"). Where it is not installed, build it once into a private folder and point glibc there.
let localePath;
async function privateLocalePath() {
  if (localePath !== undefined) return localePath;
  const installed = await runTool("locale", ["-a"]);
  if (/^en_IN\.utf-?8$/im.test(installed.stdout)) return (localePath = null);
  const folder = join(tmpdir(), `vornik-e2e-locale-${process.getuid?.() ?? "user"}`);
  const name = LANGUAGE;
  if (existsSync(join(folder, name))) return (localePath = folder);
  const fresh = await mkdtemp(`${folder}-build-`);
  const built = await runTool("localedef", ["-i", "en_IN", "-f", "UTF-8", join(fresh, name)], {
    timeoutMs: 30000,
  });
  if (built.code !== 0) throw new Error(`cannot build the ${name} locale: ${built.stderr}`);
  // Another test file may have built it meanwhile; either copy will do.
  await rename(fresh, folder).catch(() => rm(fresh, { recursive: true, force: true }));
  return (localePath = folder);
}

const DROPPED =
  /^(DISPLAY|WAYLAND_DISPLAY|LANG|LANGUAGE|LC_.*|TZ|HOME|XDG_.*|DBUS_SESSION_BUS_ADDRESS|WEBKIT_.*)$/;

export async function appEnvironment(profile, display, extra = {}) {
  const env = Object.fromEntries(Object.entries(process.env).filter(([key]) => !DROPPED.test(key)));
  const locales = await privateLocalePath();
  Object.assign(env, {
    HOME: profile.home,
    XDG_CONFIG_HOME: profile.configHome,
    XDG_DATA_HOME: join(profile.home, ".local", "share"),
    XDG_CACHE_HOME: join(profile.home, ".cache"),
    XDG_STATE_HOME: join(profile.home, ".local", "state"),
    XDG_RUNTIME_DIR: profile.runtime,
    TZ: TIME_ZONE,
    LANG: LANGUAGE,
    GDK_BACKEND: "x11",
    NO_AT_BRIDGE: "1",
    ...(locales ? { LOCPATH: locales } : {}),
    ...(display ? { DISPLAY: display } : {}),
  });
  for (const [key, value] of Object.entries(extra)) {
    if (value === undefined) delete env[key];
    else env[key] = value;
  }
  return env;
}

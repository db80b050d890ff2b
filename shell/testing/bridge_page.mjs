// The shell's bridge script in a test window, run first as the web view runs it: the services'
// page-script tests call the host through its real `invoke`.
import { readFileSync } from "node:fs";

const template = readFileSync(new URL("../bridge_script.js", import.meta.url), "utf8");

// The bridge script for pages of `origin` with the run's `key`.
export function bridgeScript(origin, key) {
  return template
    .replace('"__VORNIK_OWN_ORIGIN__"', JSON.stringify(origin))
    .replace('"__VORNIK_BRIDGE_KEY__"', JSON.stringify(key));
}

// Runs the bridge script in a jsdom `window` (made with runScripts "outside-only"), its own
// origin taken as the application's and `fetch` as its network. The window gets the fetch
// classes jsdom lacks from Node first. Returns the bridge object.
export function installBridge(window, { key = "k".repeat(32), fetch }) {
  for (const name of ["Request", "Response", "Headers", "ReadableStream"]) {
    window[name] = globalThis[name];
  }
  window.fetch = fetch;
  window.eval(bridgeScript(window.location.origin, key));
  return window.__VORNIK_IPC__;
}

// The shell's bridge script in a test window, run first as the web view runs it: the services'
// page-script tests call the host through its real `invoke`, with a stand-in for the command
// relay that hands each request to the test.
import { readFileSync } from "node:fs";

const template = readFileSync(new URL("../bridge_script.js", import.meta.url), "utf8");
export const COMMAND_MARKER = "__vornikCommand";

// The bridge script for pages of `origin` with the run's `key`.
export function bridgeScript(origin, key) {
  return template
    .replace('"__VORNIK_OWN_ORIGIN__"', JSON.stringify(origin))
    .replace('"__VORNIK_BRIDGE_KEY__"', JSON.stringify(key))
    .replace('"__VORNIK_COMMAND_MARKER__"', JSON.stringify(COMMAND_MARKER));
}

// Answer records as the relay passes them back.
export const jsonAnswer = (value) => ({
  status: 200,
  type: "application/json",
  body: JSON.stringify(value),
});
export const failure = (text) => ({ status: 400, type: "text/plain; charset=utf-8", body: text });

// Runs the bridge script in a jsdom `window` (made with runScripts "outside-only"), its own
// origin taken as the application's. Each command request ({ name, key, headers, type, body })
// goes to `send`, whose answer record (or its promise) goes back to the bridge. The window gets
// the message classes jsdom lacks from Node first. Returns the bridge object.
export function installBridge(window, { key = "k".repeat(32), send }) {
  for (const name of ["MessageChannel", "MessagePort", "MessageEvent"]) {
    window[name] = globalThis[name];
  }
  window.postMessage = (message, targetOrigin, [port]) => {
    Promise.resolve(send(message[COMMAND_MARKER])).then((answer) => port.postMessage(answer));
  };
  window.eval(bridgeScript(window.location.origin, key));
  return window.__VORNIK_IPC__;
}

// Runs the link-click script in a DOM after the shell's bridge script, as the web view does,
// and checks which clicks go to "open_url".
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { test } from "node:test";
import { installBridge, jsonAnswer } from "../../shell/testing/bridge_page.mjs";

const require = createRequire(new URL("../../frontend/package.json", import.meta.url));
const { JSDOM, VirtualConsole } = require("jsdom");
const script = readFileSync(new URL("./link_click.js", import.meta.url), "utf8");

function page(html) {
  const dom = new JSDOM(`<!doctype html><body>${html}</body>`, {
    url: "https://app.test/exam",
    runScripts: "outside-only",
    virtualConsole: new VirtualConsole(), // jsdom reports the navigation it cannot do
  });
  const { window } = dom;
  const sent = [];
  installBridge(window, {
    send: (request) => {
      sent.push({ ...request, body: JSON.parse(request.body) });
      return jsonAnswer(null);
    },
  });
  window.eval(script);
  const click = (selector, init = {}) => {
    const event = new window.MouseEvent("click", {
      bubbles: true,
      cancelable: true,
      composed: true,
      button: 0,
      ...init,
    });
    window.document.querySelector(selector).dispatchEvent(event);
    return event;
  };
  return { window, sent, click };
}

test("a new-window link to a web address opens with the desktop", () => {
  const { sent, click } = page(
    '<a id="l" href="https://vornik.example/help" target="_blank">Help</a>',
  );
  const event = click("#l");
  assert.equal(event.defaultPrevented, true);
  assert.equal(sent.length, 1);
  assert.equal(sent[0].name, "plugin:opener|open_url");
  assert.equal(sent[0].key, "k".repeat(32));
  assert.deepEqual(sent[0].body, { url: "https://vornik.example/help" });
});

test("a click inside the link finds the nearest link on its path", () => {
  const { sent, click } = page(
    '<a href="mailto:exams@vornik.example"><b><i id="t">Mail</i></b></a>',
  );
  assert.equal(click("#t", { ctrlKey: true }).defaultPrevented, true);
  assert.deepEqual(sent[0].body, { url: "mailto:exams@vornik.example" });
});

test("Ctrl or Shift make any qualifying link open with the desktop", () => {
  const { sent, click } = page('<a id="l" href="tel:+911234567890">Call</a>');
  assert.equal(click("#l").defaultPrevented, false);
  assert.equal(click("#l", { ctrlKey: true }).defaultPrevented, true);
  assert.equal(click("#l", { shiftKey: true }).defaultPrevented, true);
  assert.equal(sent.length, 2);
});

test("relative links resolve against the page before their scheme is checked", () => {
  const { sent, click } = page('<a id="l" href="/manual" target="_blank">Manual</a>');
  assert.equal(click("#l").defaultPrevented, true);
  assert.deepEqual(sent[0].body, { url: "https://app.test/manual" });
});

test("clicks the page handled, other buttons, Meta or Alt, and other schemes are left alone", () => {
  const { window, sent, click } = page(`
    <a id="handled" href="https://vornik.example" target="_blank">a</a>
    <a id="web" href="https://vornik.example" target="_blank">b</a>
    <a id="script" href="javascript:void(0)" target="_blank">c</a>
    <a id="file" href="file:///etc/passwd" target="_blank">d</a>
    <a id="none" target="_blank">e</a>
    <span id="plain">f</span>`);
  window.document
    .querySelector("#handled")
    .addEventListener("click", (event) => event.preventDefault());
  click("#handled");
  assert.equal(click("#web", { button: 1 }).defaultPrevented, false);
  assert.equal(click("#web", { metaKey: true }).defaultPrevented, false);
  assert.equal(click("#web", { altKey: true }).defaultPrevented, false);
  assert.equal(click("#script").defaultPrevented, false);
  assert.equal(click("#file").defaultPrevented, false);
  assert.equal(click("#none").defaultPrevented, false);
  assert.equal(click("#plain", { ctrlKey: true }).defaultPrevented, false);
  assert.equal(sent.length, 0);
});

// Runs the dialog page script in a DOM after the shell's bridge script, as the web view does,
// and checks what alert and confirm send and give back.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { test } from "node:test";
import { failure, installBridge, jsonAnswer } from "../../shell/testing/bridge_page.mjs";

const require = createRequire(new URL("../../frontend/package.json", import.meta.url));
const { JSDOM } = require("jsdom");
const script = readFileSync(new URL("./page_script.js", import.meta.url), "utf8");

function pageWith(answer) {
  const dom = new JSDOM("<!doctype html><p>exam</p>", {
    url: "https://app.test/exam",
    runScripts: "outside-only",
  });
  const { window } = dom;
  const sent = [];
  installBridge(window, {
    send: (request) => {
      sent.push({ ...request, body: JSON.parse(request.body) });
      return answer();
    },
  });
  window.eval(script);
  return { window, sent };
}

const refused = () => failure("Command plugin:dialog|message not allowed by ACL");
const json = jsonAnswer;

test("alert returns at once, sends the message command and ignores its refusal", async () => {
  const { window, sent } = pageWith(refused);
  const unhandled = [];
  process.on("unhandledRejection", (reason) => unhandled.push(reason));
  assert.equal(window.alert("Time is up"), undefined);
  window.alert();
  await new Promise((resolve) => setTimeout(resolve, 20));
  assert.equal(sent.length, 2);
  assert.equal(sent[0].name, "plugin:dialog|message");
  assert.equal(sent[0].key, "k".repeat(32));
  assert.equal(sent[0].type, "application/json");
  assert.deepEqual(sent[0].body, { message: "Time is up" });
  assert.deepEqual(sent[1].body, { message: "" });
  assert.deepEqual(unhandled, []);
});

test("confirm asks with OkCancel and yields whether the answer was Ok", async () => {
  let reply = "Ok";
  const { window, sent } = pageWith(() => json(reply));
  assert.equal(await window.confirm("Submit the test?"), true);
  reply = "Cancel";
  assert.equal(await window.confirm(42), false);
  assert.deepEqual(sent[0].body, {
    message: "Submit the test?",
    buttons: "OkCancel",
  });
  assert.deepEqual(sent[1].body, { message: "42", buttons: "OkCancel" });
});

test("confirm rejects with the host's refusal text", async () => {
  const { window } = pageWith(refused);
  await assert.rejects(window.confirm("Leave?"), (error) => {
    assert.equal(error, "Command plugin:dialog|message not allowed by ACL");
    return true;
  });
});

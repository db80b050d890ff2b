// Steps through the application's screens that several end-to-end tests share.
import { waitUntil } from "./processes.mjs";
import { Keys } from "./webdriver.mjs";

// Waits for an element whose text is exactly `text` (within `selector`) and returns it.
export const waitForText = (app, selector, text, timeoutMs) =>
  app.waitForText(selector, text, timeoutMs);

async function pressInDialog(app, label) {
  await (await waitForText(app, "[role=alertdialog] button, [role=dialog] button", label)).click();
}

// Runs a test of the built-in English paper from "/demo": types `typed` (lines joined by Enter),
// finishes early and waits for the completion screen.
export async function finishTypedTest(app, typed) {
  await app.navigate("/demo");
  await (await waitForText(app, "button", "Start test")).click();
  await pressInDialog(app, "Start test");
  const box = await app.waitFor("textarea");
  await box.type(typed.split("\n").join(Keys.Enter));
  await (await waitForText(app, "button", "Finish Exam")).click();
  await pressInDialog(app, "Yes, Finish Now");
  await pressInDialog(app, "OK");
  await waitUntil(async () => (await app.execute("return location.pathname")) === "/completed", {
    what: "the completion screen",
  });
}

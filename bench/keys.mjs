// Real key events through WebDriver's actions, a pause after each key. A long run goes in
// batches, each one WebDriver call that must end within `timeoutMs`; `goOn`, asked before each
// batch, may end the typing early. Returns how many keys were sent.
export async function typeKeys(
  app,
  keys,
  { intervalMs, batch = keys.length, timeoutMs = 120000, goOn = () => true },
) {
  let first = 0;
  for (; first < keys.length && goOn(); first += batch) {
    const actions = [];
    for (const key of keys.slice(first, first + batch)) {
      actions.push({ type: "keyDown", value: key }, { type: "keyUp", value: key });
      actions.push({ type: "pause", duration: intervalMs });
    }
    await app.call(
      "POST",
      "/actions",
      { actions: [{ type: "key", id: "keyboard", actions }] },
      timeoutMs,
    );
    await app.call("DELETE", "/actions");
  }
  return Math.min(first, keys.length);
}

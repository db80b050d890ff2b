// A minimal W3C WebDriver client over fetch: just what the end-to-end tests use.
import { mkdir, writeFile } from "node:fs/promises";
import { dirname } from "node:path";
import { sleep, waitUntil } from "./processes.mjs";

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";
const COMMAND_TIMEOUT_MS = 30000;
// Toggles (or, given true, removes) a transparent pixel in the corner of the page.
const NUDGE_PAINT = `const old = document.getElementById('vornik-e2e-paint');
  if (old || arguments[0]) { old?.remove(); return; }
  const pixel = document.createElement('div');
  pixel.id = 'vornik-e2e-paint';
  pixel.style.cssText = 'position:fixed;right:0;bottom:0;width:1px;height:1px;pointer-events:none';
  document.documentElement.appendChild(pixel);`;

// Special keys for `type` (W3C key codes).
export const Keys = {
  Backspace: "\uE003",
  Tab: "\uE004",
  Enter: "\uE007",
  Shift: "\uE008",
  Control: "\uE009",
  Escape: "\uE00C",
  Space: "\uE00D",
  ArrowLeft: "\uE012",
  ArrowUp: "\uE013",
  ArrowRight: "\uE014",
  ArrowDown: "\uE015",
  Delete: "\uE017",
};

export async function driverCall(baseUrl, method, path, body, timeoutMs = COMMAND_TIMEOUT_MS) {
  let response;
  try {
    response = await fetch(baseUrl + path, {
      method,
      headers: body === undefined ? {} : { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(timeoutMs),
    });
  } catch (error) {
    throw new Error(
      `WebDriver ${method} ${path}: ${error.name === "TimeoutError" ? `no answer within ${timeoutMs} ms` : error.message}`,
    );
  }
  const text = await response.text();
  let payload;
  try {
    payload = JSON.parse(text);
  } catch {
    throw new Error(
      `WebDriver ${method} ${path}: HTTP ${response.status}, not JSON: ${text.slice(0, 200)}`,
    );
  }
  if (!response.ok || payload.value?.error) {
    const { error = `HTTP ${response.status}`, message = "" } = payload.value ?? {};
    throw new Error(`WebDriver ${method} ${path}: ${error}: ${message}`);
  }
  return payload.value;
}

export class Element {
  constructor(session, id, selector) {
    this.session = session;
    this.id = id;
    this.selector = selector;
  }
  call(method, path, body) {
    return this.session.call(method, `/element/${this.id}${path}`, body);
  }
  click() {
    return this.call("POST", "/click", {});
  }
  // Sends keys to the element; use `Keys` for Backspace, Enter and the like.
  type(text) {
    return this.call("POST", "/value", { text });
  }
  clear() {
    return this.call("POST", "/clear", {});
  }
  text() {
    return this.call("GET", "/text");
  }
  attribute(name) {
    return this.call("GET", `/attribute/${encodeURIComponent(name)}`);
  }
  property(name) {
    return this.call("GET", `/property/${encodeURIComponent(name)}`);
  }
}

export class Session {
  constructor(baseUrl, id, origin) {
    this.baseUrl = baseUrl;
    this.id = id;
    this.origin = origin;
  }

  static async create(baseUrl, capabilities, { timeoutMs, origin }) {
    const value = await driverCall(
      baseUrl,
      "POST",
      "/session",
      { capabilities: { alwaysMatch: capabilities } },
      timeoutMs,
    );
    const session = new Session(baseUrl, value.sessionId, origin);
    await session.call("POST", "/timeouts", { script: 10000, pageLoad: 20000, implicit: 0 });
    return session;
  }

  call(method, path, body, timeoutMs) {
    return driverCall(this.baseUrl, method, `/session/${this.id}${path}`, body, timeoutMs);
  }

  delete() {
    return this.call("DELETE", "", undefined, 10000);
  }

  // An absolute path ("/settings") is taken on the application's own origin.
  navigate(url) {
    return this.call("POST", "/url", { url: url.startsWith("/") ? this.origin + url : url });
  }
  url() {
    return this.call("GET", "/url");
  }
  title() {
    return this.call("GET", "/title");
  }
  windowRect() {
    return this.call("GET", "/window/rect");
  }

  // Runs `script` (a function body; arguments in `arguments`) and returns its result.
  execute(script, ...args) {
    return this.call("POST", "/execute/sync", { script, args });
  }
  // Like `execute`, but the script ends by calling `arguments[arguments.length - 1](result)`.
  executeAsync(script, ...args) {
    return this.call("POST", "/execute/async", { script, args });
  }

  async find(selector) {
    const value = await this.call("POST", "/element", { using: "css selector", value: selector });
    return new Element(this, value[ELEMENT], selector);
  }
  async findAll(selector) {
    const values = await this.call("POST", "/elements", { using: "css selector", value: selector });
    return values.map((value) => new Element(this, value[ELEMENT], selector));
  }
  // Waits for an element to exist; the element tests run against screens that render later.
  waitFor(selector, timeoutMs = 10000) {
    return waitUntil(() => this.find(selector), { timeoutMs, what: `element ${selector}` });
  }
  // Waits for an element within `selector` whose text is exactly `text` and returns it.
  waitForText(selector, text, timeoutMs = 10000) {
    return waitUntil(
      async () => {
        for (const element of await this.findAll(selector)) {
          if ((await element.text()) === text) return element;
        }
        return null;
      },
      { timeoutMs, what: `${selector} showing "${text}"` },
    );
  }
  async click(selector) {
    await (await this.waitFor(selector)).click();
  }
  async type(selector, text) {
    await (await this.waitFor(selector)).type(text);
  }

  // Writes a PNG of the view's visible content to `file` and returns the bytes.
  async screenshot(file) {
    // WebKit takes the picture at the view's next paint, and a still page never paints again:
    // until the picture comes, keep adding and removing a transparent pixel to cause paints.
    let pending = true;
    const picture = this.call("GET", "/screenshot").finally(() => (pending = false));
    while (pending) {
      await Promise.race([picture.catch(() => {}), sleep(150)]);
      if (pending) await this.execute(NUDGE_PAINT).catch(() => {});
    }
    await this.execute(NUDGE_PAINT, true).catch(() => {});
    const png = Buffer.from(await picture, "base64");
    if (file) {
      await mkdir(dirname(file), { recursive: true });
      await writeFile(file, png);
    }
    return png;
  }
}

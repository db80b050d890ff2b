// The exam road in the real window: load an English paper from a .txt file on "/demo", start the
// test, type with one wrong and one skipped word, check the marks and the caret, finish early
// and land on "/completed" with the typed text. Then what must not reach the typing box or move
// the window: drags and drops, from the passage and from another application, the clipboard's
// keys and the primary selection's middle click; on "/demo", only the paper's file chooser takes
// a dropped file.
import assert from "node:assert/strict";
import { writeFile } from "node:fs/promises";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { before, test } from "node:test";
import { Keys, launchApp, ORIGIN, sleep, waitUntil, xdotool } from "./lib/harness.mjs";
import { CLICK_SETTLE_MS, dragPointer, screenPoint, startOtherApp } from "./lib/outside.mjs";
import { decodePng } from "./lib/png.mjs";

const passage = "alpha beta gamma delta\r\nepsilon zeta eta theta iota kappa";
// "betx" is wrong for "beta"; "delta" skips "gamma"; "ze" is the word being typed.
const typed = "alpha betx delta\nepsilon ze";

// The harness closes the application when the file ends.
let app;
before(async () => {
  app = await launchApp();
});

// Waits for an element whose text is exactly `text` (within `selector`) and returns it.
function waitForText(selector, text, timeoutMs = 10000) {
  return waitUntil(
    async () => {
      for (const element of await app.findAll(selector)) {
        if ((await element.text()) === text) return element;
      }
      return null;
    },
    { timeoutMs, what: `${selector} showing "${text}"` },
  );
}

const path = () => app.execute("return location.pathname");

// The typing box fills its card down to the window's bottom (24 px of the card's padding and its
// 1 px border below it, 24 px of the screen's padding below the card) and is at least 250 px tall;
// the page scrolls only when the box is at that least height. Checked running, then paused (the
// banner takes its height from the box), then running again (the box gets it back).
async function checkTypingBoxFit(app) {
  const fit = () =>
    app.execute(`
      const card = document.querySelector('textarea').closest('section').getBoundingClientRect();
      const box = document.querySelector('textarea').getBoundingClientRect();
      const page = document.documentElement;
      return {
        boxHeight: box.height,
        gapBelowBox: Math.round(card.bottom - box.bottom),
        gapBelowCard: Math.round(page.scrollHeight - (card.bottom + scrollY)),
        pageScrolls: page.scrollHeight > innerHeight,
        banner: document.querySelector('main > div:not(.relative)')?.getBoundingClientRect().height ?? 0,
      };`);
  const expectFilled = async (what) =>
    waitUntil(
      async () => {
        const figures = await fit();
        const filled =
          figures.gapBelowBox === 25 &&
          figures.gapBelowCard === 24 &&
          figures.boxHeight >= 250 &&
          figures.pageScrolls === figures.boxHeight <= 250;
        if (!filled) throw new Error(`${what}: ${JSON.stringify(figures)}`);
        return figures;
      },
      { timeoutMs: 5000, what },
    );
  const height = await app.execute("return innerHeight");
  const running = await expectFilled(`the box filling its card at ${height} px`);
  await (await app.find("button[title=Pause]")).click();
  const paused = await waitUntil(
    async () => {
      const figures = await expectFilled(`the box making room for the banner at ${height} px`);
      return figures.banner > 0 ? figures : null;
    },
    { what: "the paused banner" },
  );
  // The banner and the 24 px gap below it come out of the box, down to its least height.
  assert.equal(paused.boxHeight, Math.max(250, running.boxHeight - (paused.banner + 24)));
  await (await app.find("button[title=Resume]")).click();
  await waitUntil(
    () => app.execute('return document.activeElement === document.querySelector("textarea")'),
    { what: "the focus back in the typing box" },
  );
  const resumed = await expectFilled(`the box filling its card after resuming at ${height} px`);
  assert.equal(resumed.boxHeight, running.boxHeight);
}

// The header's roll number is in normal weight inside the semibold value; the paused banner has
// 8 px corners.
async function checkHeaderAndBanner() {
  const rollWeight = await app.execute(`
    const roll = [...document.querySelectorAll('header span')].find((span) =>
      span.textContent.startsWith('(Roll No. '));
    return [getComputedStyle(roll).fontWeight, getComputedStyle(roll.parentElement).fontWeight];`);
  assert.deepEqual(rollWeight, ["400", "600"]);
  await (await app.find("button[title=Pause]")).click();
  await waitForText("main div", "Exam paused. Click the play button to resume.");
  const radius = await app.execute(`
    const banner = [...document.querySelectorAll('main div')].find((div) =>
      div.textContent === 'Exam paused. Click the play button to resume.');
    return getComputedStyle(banner).borderTopLeftRadius;`);
  assert.equal(radius, "8px");
  await (await app.find("button[title=Resume]")).click();
  await waitUntil(() => app.execute('return !document.querySelector("textarea").disabled'), {
    what: "the exam running again",
  });
}

// Each card's shadow, 1 px outside its left, right and bottom edges, read from the drawn window
// as how much darker than the screen's background it is: from the middle of an edge towards
// either corner it fades and never comes back (a shadow drawn in pieces dips at the joins).
async function checkCardShadows() {
  const cards = await app.execute(`
    return [...document.querySelectorAll('main section')].map((card) => {
      const { left, top, right, bottom } = card.getBoundingClientRect();
      return { left: Math.round(left), top: Math.round(top), right: Math.round(right),
               bottom: Math.round(bottom) };
    });`);
  assert.equal(cards.length, 2);
  const picture = decodePng(await app.screenshot());
  // The screen's slate-100 background, well away from both cards.
  const background = picture.pixel(4, cards[1].top + 40);
  const darkness = (x, y) => background[1] - picture.pixel(x, y)[1];
  const fadesFromTheMiddle = (what, values) => {
    const middle = Math.floor(values.length / 2);
    assert.ok(values[middle] > 0, `${what}: no shadow (${values})`);
    for (const half of [values.slice(0, middle + 1).reverse(), values.slice(middle)]) {
      for (let at = 1; at < half.length; at += 1) {
        // One level of rounding either way.
        assert.ok(half[at] <= half[at - 1] + 1, `${what} comes back towards a corner: ${half}`);
      }
    }
  };
  const range = (from, to) => Array.from({ length: to - from }, (_, index) => from + index);
  for (const [index, { left, top, right, bottom }] of cards.entries()) {
    const column = (x) => range(top, bottom).map((y) => darkness(x, y));
    fadesFromTheMiddle(`card ${index}, left edge`, column(left - 1));
    fadesFromTheMiddle(`card ${index}, right edge`, column(right));
    fadesFromTheMiddle(
      `card ${index}, bottom edge`,
      range(left, right).map((x) => darkness(x, bottom)),
    );
  }
}

// The computed look of every passage character, word by word, with the colours the page
// computes for the mark colours as they are written in the stylesheet.
function passageLook() {
  return app.execute(`
    const computed = (colour, property = 'color') => {
      const probe = document.createElement('span');
      probe.style[property] = colour;
      document.body.append(probe);
      const value = getComputedStyle(probe)[property];
      probe.remove();
      return value;
    };
    const colours = {
      right: computed('oklch(62.7% 0.194 149.214)'),
      wrong: computed('oklch(57.7% 0.245 27.325)'),
      struck: computed('oklch(66.6% 0.179 58.318)'),
      untyped: computed('oklch(70.4% 0.04 256.788)'),
      current: computed('oklch(37.2% 0.044 257.287)'),
      caret: computed('oklch(62.3% 0.214 259.815)'),
      none: computed('transparent', 'backgroundColor'),
      'wrong background': computed('oklch(97.1% 0.013 17.38)', 'backgroundColor'),
      'current background': computed('oklch(97% 0.014 254.604)', 'backgroundColor'),
    };
    const name = (colour) => Object.keys(colours).find((key) => colours[key] === colour) ?? colour;
    // The decoration lines an element draws visibly (a line in a transparent colour shows nothing);
    // a word's own lines run through all of its characters.
    const drawnLines = (computed) =>
      computed.textDecorationColor === colours.none ? '' : computed.textDecorationLine;
    const box = document.querySelector('[data-testid=passage-box]').getBoundingClientRect();
    return [...document.querySelectorAll('[data-word]')].map((word) =>
      [...word.children].map((char) => {
        // The caret's pulse fades its colours inline; its look at full strength is its classes'.
        let own = char;
        if (char.hasAttribute('style')) {
          own = char.cloneNode(true);
          own.removeAttribute('style');
          char.after(own);
        }
        const computed = getComputedStyle(own);
        const style = {
          color: computed.color,
          backgroundColor: computed.backgroundColor,
          charLines: drawnLines(computed),
          wordLines: drawnLines(getComputedStyle(word)),
          borderLeftWidth: computed.borderLeftWidth,
          borderLeftStyle: computed.borderLeftStyle,
          borderLeftColor: computed.borderLeftColor,
        };
        if (own !== char) own.remove();
        const rect = char.getBoundingClientRect();
        return {
          char: char.textContent,
          colour: name(style.color),
          background: name(style.backgroundColor),
          struck: (style.charLines + ' ' + style.wordLines).includes('line-through'),
          underlined: style.charLines.includes('underline'),
          caret: style.borderLeftWidth === '2px' && style.borderLeftStyle === 'solid'
            ? { colour: name(style.borderLeftColor) }
            : null,
          visible: rect.top >= box.top && rect.bottom <= box.bottom && rect.width > 0,
        };
      }),
    );
  `);
}

test("loads a paper, runs the test and hands the typed text to the completion screen", async () => {
  const paperFile = join(app.profile.root, "Greek letters.txt");
  await writeFile(paperFile, Buffer.from(passage, "latin1"));

  await app.navigate("/demo");
  await waitForText("body *", "Sample paper - Indian Constitution · 422 characters");
  await (await app.waitFor("input[type=file]")).type(paperFile);
  await waitForText("[role=alert] span", "English demo paper loaded: Greek letters");
  const caption = await app.execute(
    'return document.querySelector("[data-testid=paper-preview]").previousElementSibling.textContent',
  );
  assert.equal(caption, `Greek letters · ${passage.length} characters`);
  // As drawn: the blanks around the dot and before "characters" show.
  const drawnCaption = await app.execute(
    'return document.querySelector("[data-testid=paper-preview]").previousElementSibling.innerText.trim()',
  );
  assert.equal(drawnCaption, `Greek letters · ${passage.length} characters`);

  await (await waitForText("button", "Start test")).click();
  await waitForText("[role=alertdialog] h2", "Start the demo test?");
  await (await waitForText("[role=alertdialog] button", "Start test")).click();
  await waitUntil(async () => (await path()) === "/exam", { what: "the exam screen" });
  await waitUntil(async () => (await app.findAll("[role=alertdialog]")).length === 0, {
    what: "the start confirmation to close",
  });

  const box = await app.waitFor("textarea");
  assert.equal(
    await app.execute('return document.activeElement === document.querySelector("textarea")'),
    true,
  );
  // Right after the start, before any keystroke, the box already fills its card.
  await checkTypingBoxFit(app);
  await checkHeaderAndBanner();
  await checkCardShadows();

  const [firstLine, secondLine] = typed.split("\n");
  await box.type(firstLine + Keys.Enter + secondLine);
  assert.equal(await box.property("value"), typed);

  const look = await waitUntil(
    async () => {
      const words = await passageLook();
      return words[5]?.[1]?.colour === "right" ? words : null;
    },
    { what: "the marks of the typed text" },
  );
  const colours = look.map((word) => word.map((char) => char.colour).join(" "));
  assert.deepEqual(colours.slice(0, 7), [
    "right right right right right",
    "right right right wrong",
    "struck struck struck struck struck",
    "right right right right right",
    "right right right right right right right",
    "right right current current",
    "untyped untyped untyped",
  ]);
  const backgrounds = look.map((word) => word.map((char) => char.background).join(" "));
  assert.deepEqual(backgrounds.slice(0, 7), [
    "none none none none none",
    "none none none wrong background",
    "none none none none none",
    "none none none none none",
    "none none none none none none none",
    "none none current background current background",
    "none none none",
  ]);
  // Only the skipped word is struck through ("s"), only the rest of the current word underlined.
  const lines = look.map((word) =>
    word.map((char) => (char.struck ? "s" : "") + (char.underlined ? "u" : "") || "-").join(""),
  );
  assert.deepEqual(lines.slice(0, 7), [
    "-----",
    "----",
    "sssss",
    "-----",
    "-------",
    "--uu",
    "---",
  ]);

  // English text in the monospace list; blanks collapse and lines wrap between words only.
  const flow = await app.execute(`
    const text = document.querySelector('[data-testid=passage-box] > div');
    const words = [...text.querySelectorAll('[data-word]')];
    return {
      font: getComputedStyle(text).fontFamily.split(',')[0],
      whiteSpace: getComputedStyle(text).whiteSpace,
      words: [...new Set(words.map((word) => getComputedStyle(word).display + ' ' +
        getComputedStyle(word).whiteSpace))],
    };`);
  assert.deepEqual(flow, {
    font: "ui-monospace",
    whiteSpace: "normal",
    words: ["inline-block nowrap"],
  });

  const carets = look.flat().filter((char) => char.caret);
  assert.deepEqual(
    carets.map(({ char, caret }) => ({ char, ...caret })),
    [{ char: "t", colour: "caret" }],
  );
  // The caret pulses: its character's colours fade towards half strength and back.
  const caretColours = new Set();
  for (let sample = 0; sample < 12; sample += 1) {
    caretColours.add(
      await app.execute('return getComputedStyle(document.querySelector("[data-caret]")).color'),
    );
    await sleep(150);
  }
  assert.ok(caretColours.size >= 3, `the caret's colours: ${[...caretColours]}`);
  assert.ok(carets[0].visible, "the caret stands inside the visible passage box");

  const boxHeight = await app.execute(
    'return document.querySelector("[data-testid=passage-box]").getBoundingClientRect().height',
  );
  assert.equal(boxHeight, 5 * 24 * 1.625);

  await checkTypingBoxFit(app);
  // Two more window heights (it opens 800 px tall), the last too low for the box's least height.
  const window = await app.mainWindow();
  for (const height of [1000, 700]) {
    await xdotool("windowsize", String(window), "1280", String(height));
    await waitUntil(async () => (await app.execute("return innerHeight")) === height, {
      what: `a window ${height} px tall`,
    });
    await checkTypingBoxFit(app);
  }

  await (await waitForText("button", "Finish Exam")).click();
  await waitForText("[role=alertdialog] h2", "Finish exam early?");
  await (await waitForText("[role=alertdialog] button", "Yes, Finish Now")).click();
  await waitForText("[role=dialog] h2", "Exam Completed");
  const focused = await app.execute("return document.activeElement?.textContent");
  assert.equal(focused, "OK");
  await (await waitForText("[role=dialog] button", "OK")).click();

  await waitUntil(async () => (await path()) === "/completed", { what: "the completion screen" });
  const state = await app.execute("return history.state?.usr");
  assert.equal(state.typedText, typed);
  assert.equal(state.demo.content, passage);
  assert.equal(state.demo.paperName, "Greek letters");
  assert.equal(state.demo.minutes, 5);
  assert.equal(state.demo.candidate.language, "English");
});

test("drops, drags, the clipboard and the primary selection put nothing into the typing box and never move the window; the set-up screen's file chooser takes a dropped paper", async () => {
  const droppedFile = join(app.profile.root, "dropped paper.txt");
  await writeFile(droppedFile, Buffer.from(passage, "latin1"));
  const files = await startOtherApp("uri", pathToFileURL(droppedFile).href);
  try {
    // On another screen first: the page refuses drops before any exam runs. A file dropped beside
    // the paper's file chooser, and a page address dropped on it, load nothing and leave the
    // window where it is. A click after the drops shows that they have been handled, in the
    // same page.
    await app.navigate("/demo");
    await waitForText("button", "Start test");
    const chooserPoint = await screenPoint(app, "input[type=file]");
    const startPoint = await screenPoint(
      app,
      null,
      "[...document.querySelectorAll('button')].find((b) => b.textContent === 'Start test')",
    );
    await app.execute("window.__beforeTheDrop = true");
    const stayedOnDemo = async (step) =>
      assert.deepEqual(
        await app.execute("return [location.href, window.__beforeTheDrop]"),
        [`${ORIGIN}/demo`, true],
        step,
      );
    await app.execute(`window.__draggedOver = null;
      addEventListener("dragover", (event) => (__draggedOver = event.target), true);`);
    await dragPointer(
      files.labelPoint,
      await screenPoint(app, "[data-testid=paper-preview]"),
      10,
      () => app.execute("return !!__draggedOver?.closest('[data-testid=paper-preview]')"),
    );
    await files.nextDragEnd();
    const address = await startOtherApp("uri", `${ORIGIN}/completed`);
    try {
      await sleep(CLICK_SETTLE_MS);
      await address.dropOnto(chooserPoint);
      await address.nextDragEnd();
    } finally {
      await address.stop();
    }
    await sleep(CLICK_SETTLE_MS);
    await xdotool("mousemove", String(startPoint.x), String(startPoint.y), "click", "1");
    await waitUntil(
      () =>
        app.execute(
          `return location.href !== "${ORIGIN}/demo" || !!document.querySelector("[role=alertdialog]")`,
        ),
      { what: "the start confirmation, or the window gone elsewhere" },
    );
    await stayedOnDemo("after the drops beside the chooser and of an address on it");
    assert.deepEqual(await app.findAll("[role=alert]"), [], "no notice");
    await (await waitForText("[role=alertdialog] button", "Cancel")).click();

    // The same file dropped on the chooser loads as if it had been chosen there.
    await sleep(CLICK_SETTLE_MS);
    await files.dropOnto(chooserPoint);
    await files.nextDragEnd();
    await waitForText("[role=alert] span", "English demo paper loaded: dropped paper");
    await stayedOnDemo("after the drop on the chooser");
    assert.deepEqual(
      await app.execute(`return [
        document.querySelector("[data-testid=paper-preview]").previousElementSibling.textContent,
        document.querySelector("input[type=file]").files.length,
      ]`),
      [`dropped paper · ${passage.length} characters`, 0],
    );

    await (await waitForText("button", "Start test")).click();
    await (await waitForText("[role=alertdialog] button", "Start test")).click();
    await app.waitFor("textarea");
    const boxPoint = await screenPoint(app, "textarea");
    const look = () =>
      app.execute('return [location.href, document.querySelector("textarea")?.value ?? null]');
    // A marker typed as real keys after each step: once it shows, everything before it has been
    // handled, so the box holds the markers typed so far and nothing else.
    let typed = "";
    const holdsOnlyTyped = async (step, marker, { click = true } = {}) => {
      if (click) {
        // The box may have lost the focus; a click too soon after the last would select a word.
        await sleep(CLICK_SETTLE_MS);
        await xdotool("mousemove", String(boxPoint.x), String(boxPoint.y), "click", "1");
      }
      await xdotool("type", marker);
      typed += marker;
      await waitUntil(
        async () => {
          const [where, value] = await look();
          return where !== `${ORIGIN}/exam` || value.endsWith(marker);
        },
        { what: `"${marker}" typed` },
      );
      assert.deepEqual(await look(), [`${ORIGIN}/exam`, typed], step);
    };

    await dragPointer(files.labelPoint, boxPoint);
    await files.nextDragEnd();
    await holdsOnlyTyped("a file dropped on the typing box", "1");
    await dragPointer(files.labelPoint, await screenPoint(app, "header"));
    await files.nextDragEnd();
    await holdsOnlyTyped("a file dropped on the header", "2");
    await files.stop();

    const text = await startOtherApp("text", "text from another application");
    await dragPointer(text.labelPoint, boxPoint);
    await text.nextDragEnd();
    await text.stop();
    await holdsOnlyTyped("text dropped from another application", "3");

    // A passage word selected by a double click: dragged onto the box, then pasted there from
    // the primary selection by the middle button.
    const selectWord = async () => {
      const pick = "document.querySelectorAll('[data-word]')[2]";
      const word = await screenPoint(app, null, pick);
      const point = [String(word.x), String(word.y)];
      await xdotool("mousemove", ...point, "click", "--repeat", "2", "--delay", "80", "1");
      await waitUntil(
        () => app.execute(`return String(getSelection()).trim() === ${pick}.textContent`),
        { what: "the passage word selected" },
      );
      await sleep(CLICK_SETTLE_MS);
      return word;
    };
    await dragPointer(await selectWord(), boxPoint);
    await holdsOnlyTyped("a passage word dragged onto the box", "4");
    await selectWord();
    await xdotool("mousemove", String(boxPoint.x), String(boxPoint.y), "click", "2");
    await holdsOnlyTyped("a passage word pasted by the middle button", "5");

    const clipboard = await startOtherApp("clipboard", "text from the clipboard");
    try {
      for (const [keys, marker] of [
        ["ctrl+v", "6"],
        ["shift+Insert", "7"],
        ["ctrl+shift+v", "8"],
      ]) {
        await xdotool("key", keys);
        await holdsOnlyTyped(`${keys} with text on the clipboard`, marker, { click: false });
      }
      await xdotool("click", "2");
      await holdsOnlyTyped("the middle button with another application's selection", "9", {
        click: false,
      });
    } finally {
      await clipboard.stop();
    }
  } finally {
    await files.stop();
  }
});

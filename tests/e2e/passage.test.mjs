// The passage's lines in the real window. The exam screen draws each line of the passage as a
// block of its own, wrapped from measured word widths, and only the lines near the visible ones;
// these tests scroll the passage box through the whole passage, collect the lines it drew, and
// lay the same words out in natural flow next to it (one block per paragraph, the same width and
// style): the two must break every line at the same word. Several window widths, both text
// sizes of the settings, English and DevLys-encoded Hindi (drawn in a fallback font here), very
// long words and punctuation; and drawn lines made wrong on purpose (the words' letter spacing
// changed after they were measured) must fall back to natural flow. Scrolled by hand, the text
// must move exactly with the scroll while lines come into the document and leave it.
import assert from "node:assert/strict";
import { before, test } from "node:test";
import { launchApp, sleep, waitUntil, wireCallScript, xdotool } from "./lib/harness.mjs";

const english = [
  "The Constitution of India is the supreme law of the land. It lays down the framework that " +
    "demarcates fundamental political code, structure, procedures, powers, and duties of " +
    "government institutions; and sets out fundamental rights, directive principles, and the " +
    "duties of citizens. (It is the longest written constitution of any country.)",
  "",
  "Punctuation stays with its word: 'quoted', \"double\", well-known, and/or, 1,234.56, " +
    "e.g. — dashes — and ellipses... Blanks\t\tof  every\u00a0kind separate words: " +
    "Pneumonoultramicroscopicsilicovolcanoconiosis-and-an-even-longer-word-that-no-line-can-hold " +
    "stands alone on its line and sticks out of the box.",
  "Short line.",
  "A last paragraph, long enough to wrap more than once at every width and text size used " +
    "here: it keeps going, word after word, so that lines end at many different places, some " +
    "close to the edge and some far from it, until it finally comes to an end.",
].join("\r\n");

// DevLys 010 text as stored (windows-1252 letters); without the font it shows as Latin text in
// the fallback font, which is proportional.
const hindi = [
  "Hkkjr dk lafo/kku ns'k dk loksZPp dkuwu gSA ;g ljdkj ds ewyHkwr jktuhfrd fl)kUrksa] " +
    "izfØ;kvksa] vf/kdkjksa vkSj drZO;ksa dk <kapk r; djrk gSA",
  "ekSfyd vf/kdkj] uhfr funs'kd rRo vkSj ukxfjdksa ds drZO; Hkh blesa fn, x, gSaA " +
    "vR;ar yackviykbZuokyk'kCntksdHkhHkhiwjhiafDresaughavkldrkgSvkSjckDlslsckgjfudyrkgS ",
  "lafo/kku lHkk us 26 uoEcj 1949 dks bls vaxhdkj fd;k vkSj ;g 26 tuojh 1950 dks ykxw gqvkA",
].join("\n");

let app;
before(async () => {
  app = await launchApp();
});

const homeShown = () =>
  waitUntil(() => app.execute('return !!document.querySelector("main button")'), {
    what: "the home screen",
  });

// Stores the two text sizes and loads the page again, which reads them.
async function useTextSizes(englishSize, hindiSize) {
  // The start-up has made the settings table once the home screen shows.
  await homeShown();
  const upsert =
    "INSERT INTO settings (setting_key, setting_value) VALUES ($1, $2) " +
    "ON CONFLICT(setting_key) DO UPDATE SET setting_value = excluded.setting_value";
  for (const [key, value] of [
    ["english_font_size", englishSize],
    ["hindi_font_size", hindiSize],
  ]) {
    const answer = await app.executeAsync(
      `${wireCallScript}
       const [query, values, done] = arguments;
       window.__e2eCommand("plugin:sql|execute", { db: "sqlite:typingtest.db", query, values }).then(done);`,
      upsert,
      [key, String(value)],
    );
    assert.ok(answer.ok, answer.text);
  }
  await app.navigate("/");
  await homeShown();
}

// Opens the exam screen for a passage (the set-up screen's navigation state, given directly).
async function openExam(content, language) {
  await app.execute(
    `const [content, language] = arguments;
     const demo = {
       candidate: { roll_number: "001", name_english: "Demo Candidate", name_hindi: "x", language,
                    test_name: "Demo Test", batch_name: "Demo Batch" },
       content, minutes: 5, paperName: "Lines",
     };
     history.pushState({ usr: { demo }, key: String(Math.random()), idx: history.length }, "", "/exam");
     dispatchEvent(new PopStateEvent("popstate", { state: history.state }));`,
    content,
    language,
  );
  await waitUntil(() => app.execute('return !!document.querySelector("[data-word]")'), {
    what: "the passage",
  });
}

async function leaveExam() {
  await app.execute(
    `history.pushState(null, "", "/"); dispatchEvent(new PopStateEvent("popstate", { state: null }));`,
  );
}

// In-page function: the lines of words laid out in flow, as [first word, word count], where the
// words' tops change; `first` is the index of the first word.
const linesByTopSource = `
  function linesByTop(words, first) {
    const lines = [];
    let start = first;
    let count = 0;
    let lineTop = null;
    for (const word of words) {
      const wordTop = Math.round(word.getBoundingClientRect().top);
      if (lineTop !== null && wordTop !== lineTop) {
        lines.push([start, count]);
        start += count;
        count = 0;
      }
      lineTop = wordTop;
      count += 1;
    }
    if (count > 0) lines.push([start, count]);
    return lines;
  }`;

// Scrolls the box through the passage and returns the lines drawn ([first word, word count, how
// drawn]) and the markup of every word as drawn.
const drawnLinesScript = `${linesByTopSource}
  const done = arguments[arguments.length - 1];
  const box = document.querySelector("[data-testid=passage-box]");
  const text = box.firstElementChild;
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  const lines = new Map();
  const markup = new Map();
  (async () => {
    box.style.scrollBehavior = "auto";
    for (let top = 0; ; top += box.clientHeight) {
      box.scrollTop = top;
      await frame();
      await frame();
      for (const row of text.children) {
        if (!row.hasAttribute("data-first-word")) continue;
        const first = Number(row.dataset.firstWord);
        const words = [...row.querySelectorAll("[data-word]")];
        words.forEach((word, index) => markup.set(first + index, word.outerHTML));
        if (row.hasAttribute("data-line")) {
          lines.set(first, [first, words.length, "line"]);
          continue;
        }
        // A paragraph in natural flow (in place of lines seen before): its lines are where its
        // words' tops change.
        for (const key of lines.keys()) if (key >= first && key < first + words.length) lines.delete(key);
        for (const [start, count] of linesByTop(words, first)) lines.set(start, [start, count, "flow"]);
      }
      if (top + box.clientHeight >= box.scrollHeight) break;
    }
    box.style.scrollBehavior = "";
    done({
      lines: [...lines.values()].sort((a, b) => a[0] - b[0]),
      markup: [...markup].sort((a, b) => a[0] - b[0]).map(([, html]) => html),
    });
  })();`;

// The same words in natural flow: one block per paragraph, in an element of the text's width
// and style; returns its lines as [first word, word count].
const flowLinesScript = `${linesByTopSource}
  const [markup, paragraphs] = arguments;
  const text = document.querySelector("[data-testid=passage-box]").firstElementChild;
  const reference = document.createElement("div");
  reference.className = text.className;
  reference.setAttribute("style", text.getAttribute("style") ?? "");
  Object.assign(reference.style, {
    position: "absolute", visibility: "hidden", left: "0", top: "0",
    width: text.getBoundingClientRect().width + "px",
  });
  let word = 0;
  for (const count of paragraphs) {
    const paragraph = document.createElement("div");
    paragraph.innerHTML = count === 0 ? "<br>" : markup.slice(word, word + count).join(" ");
    reference.append(paragraph);
    word += count;
  }
  text.append(reference);
  const lines = [];
  let first = 0;
  for (const paragraph of reference.children) {
    const words = paragraph.querySelectorAll("[data-word]");
    lines.push(...linesByTop(words, first));
    first += words.length;
  }
  reference.remove();
  return lines;`;

// Words per paragraph, as the view splits the passage: at line feeds, a paragraph being the
// text between two (blanks alone make a paragraph without words).
function paragraphWordCounts(content) {
  const blank = /[\t\n\v\f\r \u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000\ufeff]+/u;
  const counts = content.split("\n").map((line) => line.split(blank).filter(Boolean).length);
  // Text after the last line feed shows only when it holds a word.
  if (counts.length > 1 && counts.at(-1) === 0) counts.pop();
  return counts;
}

async function compareWithFlow(content, what) {
  const drawn = await app.executeAsync(drawnLinesScript);
  const flow = await app.execute(flowLinesScript, drawn.markup, paragraphWordCounts(content));
  assert.deepEqual(
    drawn.lines.map(([first, count]) => [first, count]),
    flow,
    `${what}: the drawn lines (first word, words) differ from natural flow`,
  );
  return drawn.lines;
}

async function resizeWindow(width) {
  const window = await app.mainWindow();
  await xdotool("windowsize", String(window), String(width), "800");
  await waitUntil(async () => (await app.execute("return innerWidth")) === width, {
    what: `a window ${width} px wide`,
  });
}

test("the drawn lines are those of natural flow at every width and text size", async () => {
  for (const [englishSize, hindiSize] of [
    [24, 36],
    [15, 60],
  ]) {
    await useTextSizes(englishSize, hindiSize);
    for (const width of [1024, 1280, 1600]) {
      await resizeWindow(width);
      for (const [language, content] of [
        ["English", english],
        ["Hindi", hindi],
      ]) {
        await openExam(content, language);
        const what = `${language} at ${language === "English" ? englishSize : hindiSize} px in a window ${width} px wide`;
        const lines = await compareWithFlow(content, what);
        // Drawn by line, not (or not only) in natural flow: the check is not empty.
        assert.ok(
          lines.some(([, , how]) => how === "line"),
          `${what}: no line drawn by itself`,
        );
        await leaveExam();
      }
    }
  }
});

test("only the lines near the visible ones are in the document, and they follow the scrolling", async () => {
  await useTextSizes(24, 36);
  await resizeWindow(1280);
  const paragraph = english.split("\r\n")[0];
  const long = Array.from({ length: 40 }, () => paragraph).join("\n");
  const wordCount = paragraphWordCounts(long).reduce((sum, count) => sum + count, 0);
  await openExam(long, "English");
  const drawn = () =>
    app.execute(`
      const box = document.querySelector("[data-testid=passage-box]");
      const words = [...box.querySelectorAll("[data-word]")];
      const inView = words.filter((word) => {
        const rect = word.getBoundingClientRect();
        const view = box.getBoundingClientRect();
        return rect.bottom > view.top && rect.top < view.bottom;
      });
      return { words: words.length, inView: inView.length, lines: box.querySelectorAll("[data-line]").length };`);
  const top = await drawn();
  assert.ok(top.inView > 0, "the box shows words");
  assert.ok(top.lines <= 5 + 2 * 8 + 1, `${top.lines} lines in the document`);
  assert.ok(top.words < wordCount / 5, `${top.words} of ${wordCount} words in the document`);
  // Scrolled by hand to the end, the box shows the last lines.
  await app.execute(`const box = document.querySelector("[data-testid=passage-box]");
    box.style.scrollBehavior = "auto"; box.scrollTop = box.scrollHeight;`);
  await waitUntil(async () => (await drawn()).inView > 0, {
    what: "words at the end of the box",
  });
  const end = await app.execute(`const box = document.querySelector("[data-testid=passage-box]");
    const words = box.querySelectorAll("[data-word]"); return words[words.length - 1].textContent;`);
  assert.equal(end, paragraph.split(" ").at(-1));
  await leaveExam();
});

test("lines that no longer match the words fall back to natural flow", async () => {
  await useTextSizes(24, 36);
  await resizeWindow(1280);
  // Wider words than measured make lines too full; narrower ones, too short.
  for (const spacing of ["0.2em", "-0.02em"]) {
    await openExam(english, "English");
    await app.execute(
      `const style = document.createElement("style");
       style.id = "e2e-spacing";
       style.textContent = "[data-testid=passage-box] [data-word] > span { letter-spacing: " + arguments[0] + "; }";
       document.head.append(style);`,
      spacing,
    );
    // The next redraw looks at its lines again.
    await (await app.find("textarea")).type("T");
    await sleep(300);
    const lines = await compareWithFlow(english, `letter spacing ${spacing}`);
    assert.ok(
      lines.some(([, , how]) => how === "flow"),
      `letter spacing ${spacing}: no paragraph fell back to natural flow`,
    );
    await app.execute('document.getElementById("e2e-spacing").remove()');
    await leaveExam();
  }
});

// Scrolls the box to its end, then up by hand 100 px at a time (at most `steps` times): at each
// step a word drawn in both positions must move by exactly the distance scrolled, and the scroll
// range must stay as it was, however many rows came into the document or left it. Returns the
// steps taken, and those that went wrong as [scrolled, moved, change of the scroll range].
const handScrollScript = `
  const [steps, done] = arguments;
  const box = document.querySelector("[data-testid=passage-box]");
  const text = box.firstElementChild;
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  // A passage word by its index, wherever its row is drawn.
  const wordAt = (index) => {
    let found = null;
    for (const row of text.querySelectorAll(":scope > [data-first-word]")) {
      const first = Number(row.dataset.firstWord);
      if (first > index) break;
      found = row.querySelectorAll("[data-word]")[index - first] ?? found;
    }
    return found;
  };
  (async () => {
    box.style.scrollBehavior = "auto";
    box.scrollTop = box.scrollHeight;
    await frame();
    await frame();
    const range = box.scrollHeight;
    const wrong = [];
    let taken = 0;
    for (; taken < steps && box.scrollTop > 0; taken += 1) {
      // The first word that shows whole in the box.
      const view = box.getBoundingClientRect();
      let index = -1;
      for (const row of text.querySelectorAll(":scope > [data-first-word]")) {
        const words = [...row.querySelectorAll("[data-word]")];
        const shown = words.findIndex((word) => {
          const rect = word.getBoundingClientRect();
          return rect.top >= view.top && rect.bottom <= view.bottom;
        });
        if (shown >= 0) {
          index = Number(row.dataset.firstWord) + shown;
          break;
        }
      }
      const before = wordAt(index).getBoundingClientRect().top;
      const from = box.scrollTop;
      box.scrollTop = from - 100;
      // The scroll event, and with it the redraw of the rows near the box, comes before the
      // frame's callbacks.
      await frame();
      const scrolled = from - box.scrollTop;
      const moved = wordAt(index).getBoundingClientRect().top - before;
      if (moved !== scrolled || box.scrollHeight !== range) {
        wrong.push([scrolled, moved, box.scrollHeight - range]);
      }
    }
    box.style.scrollBehavior = "";
    done({ taken, wrong });
  })();`;

test("text moves exactly with the scroll when the box is scrolled by hand", async () => {
  // Sizes whose line height is a fraction of a pixel (14, 17, 18 and 23 px) and whole ones.
  await resizeWindow(1280);
  const englishParagraph = english.split("\r\n")[0];
  const hindiParagraph = hindi.split("\n")[0];
  // Paragraphs with an empty line after every fourth one.
  const long = (paragraph) =>
    Array.from({ length: 24 }, (_, index) => (index % 4 === 3 ? `${paragraph}\n` : paragraph)).join(
      "\n",
    );
  const failures = [];
  for (const [englishSize, hindiSize] of [
    [14, 18],
    [17, 23],
    [24, 36],
  ]) {
    await useTextSizes(englishSize, hindiSize);
    for (const [language, size, paragraph] of [
      ["English", englishSize, englishParagraph],
      ["Hindi", hindiSize, hindiParagraph],
    ]) {
      await openExam(long(paragraph), language);
      const { taken, wrong } = await app.executeAsync(handScrollScript, 20);
      assert.ok(taken >= 10, `${language} at ${size} px: only ${taken} steps`);
      if (wrong.length > 0) {
        const moved = wrong.filter(([scrolled, by]) => by !== scrolled).length;
        failures.push(
          `${language} at ${size} px: of ${taken} steps, ${moved} moved the text by another ` +
            `distance and ${wrong.filter(([, , range]) => range !== 0).length} changed the ` +
            `scroll range: [scrolled, moved, range change] ${JSON.stringify(wrong)}`,
        );
      }
      await leaveExam();
    }
  }
  assert.deepEqual(failures, []);
});

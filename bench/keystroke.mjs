// Keystroke cost on the exam screen in the real web view, against a bare typing box.
//
//   VORNIK_EXE=build/<dir>/vornik-demo node bench/keystroke.mjs [--rounds N] [--keys N] [--one-paragraph]
//
// A 5,000-word passage with 1,500 words already typed; then 200 keystrokes of the passage's
// next words at 150 words per minute (one every 80 ms), sent through WebDriver as real key
// events. For each keystroke the page records the time from the key event to the first frame
// painted after it (a requestAnimationFrame callback, then a message task that runs once that
// frame is done). The same keystrokes go to a bare text area (same size, font and text, no
// passage view, no React) on the same page, and to the exam screen opened with an empty
// passage, which shows everything but the passage view. Rounds run the three in turn.
// The executable must be built with -DVORNIK_AUTOMATION=ON.
import { launchApp } from "../tests/e2e/lib/app.mjs";
import { stopDisplay } from "../tests/e2e/lib/display.mjs";
import { removeProfiles } from "../tests/e2e/lib/environment.mjs";
import { sleep, stopAll, waitUntil } from "../tests/e2e/lib/processes.mjs";

const passageWords = 5000;
const typedWords = 1500;
const option = (name, fallback) => {
  const index = process.argv.indexOf(name);
  return index >= 0 ? Number(process.argv[index + 1]) || fallback : fallback;
};
const keystrokes = option("--keys", 200);
const wordsPerMinute = 150;
// A word is five characters by the usual convention, so 150 wpm is 12.5 keys a second.
const keyIntervalMs = Math.round(60000 / (wordsPerMinute * 5));
const frameBudgetMs = 1000 / 60;

const rounds = option("--rounds", 2);
const oneParagraph = process.argv.includes("--one-paragraph");

// A repeatable pseudo-random passage of ordinary words, in paragraphs of 60 to 120 words
// (or one long paragraph, the hardest case for line layout).
function makePassage() {
  const vocabulary = (
    "the of and to in is it that for as with was on be by at this are from or an which have not " +
    "constitution parliament government provision amendment democratic freedom individual nation " +
    "structure legal living guide balance stability flexible rigid social economic technological " +
    "conditions evolve protecting basic enduring sustains values minority forward keeps moving " +
    "court justice rights duties citizens equality liberty fraternity sovereign republic states " +
    "union council ministers president governor assembly election commission article schedule"
  ).split(" ");
  let seed = 12345;
  const random = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
  const words = [];
  let paragraph = 60 + Math.floor(random() * 60);
  for (let index = 0; index < passageWords; index += 1) {
    let word = vocabulary[Math.floor(random() * vocabulary.length)];
    if (random() < 0.08) word += ",";
    if (random() < 0.05) word = word[0].toUpperCase() + word.slice(1) + ".";
    words.push(word);
    paragraph -= 1;
    if (paragraph === 0 && index < passageWords - 1) {
      words.push(oneParagraph ? " " : "\n");
      paragraph = 60 + Math.floor(random() * 60);
    } else if (index < passageWords - 1) {
      words.push(" ");
    }
  }
  return words.join("");
}

// The first `count` passage words as a candidate typed them: mostly right, with a wrong word
// now and then and, rarely, a word left out, so the passage shows every kind of mark.
function typedSoFar(passage, count) {
  const words = passage.split(/\s+/).slice(0, count);
  return (
    words
      .map((word, index) => (index % 37 === 5 ? word + "x" : word))
      .filter((_, index) => index % 101 !== 50)
      .join(" ") + " "
  );
}

// The next keystrokes: the passage text after the typed words, blanks and line breaks as blanks.
function nextKeys(passage) {
  const rest = passage.split(/\s+/).slice(typedWords).join(" ");
  return [...rest.slice(0, keystrokes)];
}

const installProbe = `
  window.__keyLatencies = [];
  window.__keyProbe = (event) => {
    if (event.key.length !== 1) return;
    const start = event.timeStamp;
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => window.__keyLatencies.push(performance.now() - start);
      channel.port2.postMessage(0);
    });
  };
  document.addEventListener('keydown', window.__keyProbe, true);
`;

const removeProbe = `
  document.removeEventListener('keydown', window.__keyProbe, true);
  return window.__keyLatencies;
`;

async function sendKeys(app, keys) {
  const actions = [];
  for (const key of keys) {
    actions.push({ type: "keyDown", value: key }, { type: "keyUp", value: key });
    actions.push({ type: "pause", duration: keyIntervalMs });
  }
  await app.call(
    "POST",
    "/actions",
    { actions: [{ type: "key", id: "keyboard", actions }] },
    120000,
  );
  await app.call("DELETE", "/actions");
}

async function measure(app, keys) {
  await app.execute(installProbe);
  await sendKeys(app, keys);
  await sleep(200);
  const latencies = await app.execute(removeProbe);
  if (latencies.length !== keys.length) {
    throw new Error(`recorded ${latencies.length} of ${keys.length} keystrokes`);
  }
  return latencies;
}

async function openExam(app, passage, typed) {
  const session = {
    candidate: {
      roll_number: "001",
      name_english: "Demo Candidate",
      name_hindi: "\u0921\u0947\u092e\u094b \u0905\u092d\u094d\u092f\u0930\u094d\u0925\u0940",
      language: "English",
      test_name: "Demo Test",
      batch_name: "Demo Batch",
    },
    content: passage,
    minutes: 5,
    paperName: "Benchmark",
  };
  // The router reads the navigation state from the history entry, under "usr".
  await app.execute(
    `history.pushState({ usr: { demo: arguments[0] }, key: 'bench', idx: history.length }, '', '/exam');
     dispatchEvent(new PopStateEvent('popstate', { state: history.state }));`,
    session,
  );
  await waitUntil(
    () =>
      app.execute(
        'return !!document.querySelector("textarea") && (arguments[0] === "" || !!document.querySelector("[data-word]"))',
        passage,
      ),
    { timeoutMs: 30000, what: "the exam screen" },
  );
  await app.execute(
    `const box = document.querySelector('textarea');
     Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(box, arguments[0]);
     box.dispatchEvent(new Event('input', { bubbles: true }));
     box.focus();
     box.setSelectionRange(box.value.length, box.value.length);`,
    typed,
  );
  await sleep(1500); // let the smooth scroll to the caret finish
  const words = await app.execute('return document.querySelectorAll("[data-word]").length');
  const expected = passage === "" ? 0 : passageWords;
  if (words !== expected) throw new Error(`the passage shows ${words} words`);
}

// A bare text area with the exam box's look and size, alone on the page.
async function openBareBox(app, typed) {
  await app.execute(
    `history.pushState(null, '', '/');
     dispatchEvent(new PopStateEvent('popstate', { state: null }));
     document.getElementById('root').style.display = 'none';
     const box = document.createElement('textarea');
     box.id = 'bare-box';
     box.className = 'min-h-[250px] w-full flex-1 resize-none bg-transparent font-mono leading-relaxed text-foreground outline-none';
     box.style.cssText = 'position: fixed; left: 89px; top: 423px; width: 1102px; height: 352px; font-size: 24px;';
     box.spellcheck = false;
     box.value = arguments[0];
     document.body.append(box);
     box.focus();
     box.setSelectionRange(box.value.length, box.value.length);`,
    typed,
  );
  await sleep(500);
}

async function closeBareBox(app) {
  await app.execute(
    `document.getElementById('bare-box')?.remove();
     document.getElementById('root').style.display = '';`,
  );
}

function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)];
  return {
    median: at(0.5),
    p95: at(0.95),
    max: sorted.at(-1),
    overFrame: sorted.filter((value) => value > frameBudgetMs).length,
    count: sorted.length,
  };
}

const ms = (value) => `${value.toFixed(2)} ms`;

async function main() {
  const passage = makePassage();
  const typed = typedSoFar(passage, typedWords);
  const keys = nextKeys(passage);
  const app = await launchApp();
  try {
    await app.execute("return 1");
    const all = { bare: [], empty: [], exam: [] };
    for (let round = 1; round <= rounds; round += 1) {
      await openBareBox(app, typed);
      all.bare.push(...(await measure(app, keys)));
      await closeBareBox(app);
      await openExam(app, "", typed);
      all.empty.push(...(await measure(app, keys)));
      await app.execute(
        `history.pushState(null, '', '/'); dispatchEvent(new PopStateEvent('popstate'));`,
      );
      await sleep(300);
      await openExam(app, passage, typed);
      all.exam.push(...(await measure(app, keys)));
      const marks = await app.execute('return document.querySelectorAll("[data-mark]").length');
      console.log(`round ${round}: ${marks} marked characters on the exam screen`);
      await app.execute(
        `history.pushState(null, '', '/'); dispatchEvent(new PopStateEvent('popstate'));`,
      );
      await sleep(500);
    }
    const bare = summary(all.bare);
    const empty = summary(all.empty);
    const exam = summary(all.exam);
    console.log(
      `passage ${passageWords} words (${oneParagraph ? "one paragraph" : "paragraphs of 60-120 words"}), ` +
        `${typedWords} typed, ${keystrokes} keystrokes x ${rounds} rounds at ${wordsPerMinute} wpm (${keyIntervalMs} ms apart)`,
    );
    for (const [name, figures] of [
      ["bare typing box", bare],
      ["exam, no passage", empty],
      ["exam screen", exam],
    ]) {
      console.log(
        `${name.padEnd(16)} median ${ms(figures.median)}  p95 ${ms(figures.p95)}  max ${ms(figures.max)}  ` +
          `over ${ms(frameBudgetMs)}: ${figures.overFrame}/${figures.count}`,
      );
    }
    const ratio = (a, b) =>
      `median ${(a.median / b.median).toFixed(2)}  p95 ${(a.p95 / b.p95).toFixed(2)}`;
    console.log(`ratio exam / bare typing box       ${ratio(exam, bare)}`);
    console.log(`ratio exam / exam without passage  ${ratio(exam, empty)}`);
  } finally {
    await app.close().catch(() => {});
    await stopAll();
    await stopDisplay();
    await removeProfiles();
  }
}

await main();

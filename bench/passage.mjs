// A repeatable pseudo-random passage of ordinary words for the benchmarks, and the text a
// candidate would have typed of it.

const vocabulary = (
  "the of and to in is it that for as with was on be by at this are from or an which have not " +
  "constitution parliament government provision amendment democratic freedom individual nation " +
  "structure legal living guide balance stability flexible rigid social economic technological " +
  "conditions evolve protecting basic enduring sustains values minority forward keeps moving " +
  "court justice rights duties citizens equality liberty fraternity sovereign republic states " +
  "union council ministers president governor assembly election commission article schedule"
).split(" ");

// `passageWords` words in paragraphs of 60 to 120 words (or one long paragraph, the hardest
// case for line layout), with commas, full stops and capitals here and there.
export function makePassage(passageWords, { oneParagraph = false } = {}) {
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
export function typedSoFar(passage, count) {
  const words = passage.split(/\s+/).slice(0, count);
  return (
    words
      .map((word, index) => (index % 37 === 5 ? word + "x" : word))
      .filter((_, index) => index % 101 !== 50)
      .join(" ") + " "
  );
}

// The next `count` keystrokes after `typedWords` words: the passage text, blanks and line
// breaks as blanks.
export function nextKeys(passage, typedWords, count) {
  const rest = passage.split(/\s+/).slice(typedWords).join(" ");
  return [...rest.slice(0, count)];
}

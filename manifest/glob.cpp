/*
 * Compiles glob patterns into tokens and matches whole strings against them. compile maps '?' to
 * an any-byte token and a run of one or two '*' to a run token. A bracket class becomes a ByteSet
 * kept in sets_ and referenced by index, and every other byte becomes a literal. Any wildcard or
 * class clears literal_; while literal_ is set, matches compares the text to the pattern as plain
 * text. '/' is matched like any other byte.
 */
#include "manifest/glob.h"

namespace vornik::manifest {

namespace {

Failure syntaxError(std::size_t position, std::string_view reason) {
  return fail("Pattern syntax error near position " + std::to_string(position) + ": " +
              std::string(reason));
}

}  // namespace

bool GlobPattern::ByteSet::contains(unsigned char byte) const {
  bool inside = false;
  for (const auto& [low, high] : ranges) {
    if (byte >= low && byte <= high) {
      inside = true;
      break;
    }
  }
  // Comparing against negated flips the result for '[!...]' classes, so '[!a-c]' contains 'd' but
  // not 'b'.
  return inside != negated;
}

Result<GlobPattern> GlobPattern::compile(std::string_view pattern) {
  GlobPattern glob;
  glob.text_ = pattern;
  const std::size_t size = pattern.size();
  std::size_t i = 0;
  while (i < size) {
    const char c = pattern[i];
    if (c == '?') {
      glob.tokens_.push_back({Token::Kind::AnyOne});
      glob.literal_ = false;
      ++i;
    } else if (c == '*') {
      std::size_t run = 0;
      while (i + run < size && pattern[i + run] == '*') ++run;
      // The reported position points at the third star of the run.
      if (run > 2) return syntaxError(i + 2, "wildcards are either regular `*` or recursive `**`");
      if (run == 2) {
        const bool startsComponent = i == 0 || pattern[i - 1] == '/';
        const bool endsComponent = i + 2 == size || pattern[i + 2] == '/';
        if (!startsComponent || !endsComponent) {
          return syntaxError(i, "recursive wildcards must form a single path component");
        }
      }
      glob.tokens_.push_back({Token::Kind::AnyRun});
      glob.literal_ = false;
      i += run;
    } else if (c == '[') {
      // "[!" negates; a "]" right after "[" or "[!" is a member, not the end.
      std::size_t j = i + 1;
      ByteSet set;
      if (j < size && pattern[j] == '!') {
        set.negated = true;
        ++j;
      }
      const std::size_t first = j;
      std::size_t close = std::string_view::npos;
      for (std::size_t k = first; k < size; ++k) {
        // Requiring k > first lets a ']' directly after '[' or '[!' be a member, so '[]x]' closes
        // at its second ']'.
        if (pattern[k] == ']' && k > first) {
          close = k;
          break;
        }
      }
      if (close == std::string_view::npos) return syntaxError(i, "invalid range pattern");
      for (std::size_t k = first; k < close; ++k) {
        const auto low = static_cast<unsigned char>(pattern[k]);
        // A '-' forms a range only with a byte on each side inside the class, so '[a-]' holds 'a'
        // and '-' as single bytes.
        if (k + 2 < close && pattern[k + 1] == '-') {
          const auto high = static_cast<unsigned char>(pattern[k + 2]);
          if (high < low) return syntaxError(k, "invalid range pattern");
          set.ranges.emplace_back(low, high);
          k += 2;
        } else {
          set.ranges.emplace_back(low, low);
        }
      }
      glob.sets_.push_back(std::move(set));
      glob.tokens_.push_back(
          {Token::Kind::Class, 0, static_cast<unsigned short>(glob.sets_.size() - 1)});
      glob.literal_ = false;
      i = close + 1;
    } else {
      glob.tokens_.push_back({Token::Kind::Literal, static_cast<unsigned char>(c)});
      ++i;
    }
  }
  return glob;
}

bool GlobPattern::tokenMatches(const Token& token, unsigned char byte) const {
  switch (token.kind) {
    case Token::Kind::Literal:
      return token.byte == byte;
    case Token::Kind::AnyOne:
      return true;
    case Token::Kind::Class:
      return sets_[token.set].contains(byte);
    case Token::Kind::AnyRun:
      break;
  }
  return false;
}

bool GlobPattern::matches(std::string_view text) const {
  if (literal_) return text == text_;
  // Greedy matching with one back-tracking point: the last run wildcard seen.
  std::size_t t = 0, p = 0;
  std::size_t starToken = std::string_view::npos, starText = 0;
  while (t < text.size()) {
    if (p < tokens_.size() && tokens_[p].kind == Token::Kind::AnyRun) {
      starToken = p++;
      starText = t;
    } else if (p < tokens_.size() &&
               tokenMatches(tokens_[p], static_cast<unsigned char>(text[t]))) {
      ++p;
      ++t;
    } else if (starToken != std::string_view::npos) {
      p = starToken + 1;
      // On a mismatch, the last run absorbs one more text byte and matching resumes just past it.
      // 'a*c' rejects 'abcd': after 'c' matches, the trailing 'd' sends matching back until the
      // run has swallowed 'c' and 'd' and the 'c' token is left unmatched.
      t = ++starText;
    } else {
      return false;
    }
  }
  while (p < tokens_.size() && tokens_[p].kind == Token::Kind::AnyRun) ++p;
  // Trailing run tokens match empty text, so 'a*' matches 'a'.
  return p == tokens_.size();
}

}  // namespace vornik::manifest

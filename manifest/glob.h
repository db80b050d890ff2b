#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/result.h"

namespace vornik::manifest {

// A compiled glob pattern over a label or origin: "?" one character, "*" any run of
// characters, "**" the same but only as a whole "/"-separated component, "[abc]", "[a-z]"
// and "[!abc]" character classes; every other character stands for itself (use "[*]" for a
// literal "*"). Characters are bytes. A pattern without wildcards compares whole texts.
class GlobPattern {
 public:
  // Fails with "Pattern syntax error near position N: <reason>".
  static Result<GlobPattern> compile(std::string_view pattern);

  bool matches(std::string_view text) const;
  const std::string& text() const { return text_; }

 private:
  struct Token {
    enum class Kind : unsigned char { Literal, AnyOne, AnyRun, Class } kind;
    unsigned char byte = 0;  // Literal
    unsigned short set = 0;  // Class: index into sets_
  };
  struct ByteSet {
    bool negated = false;
    std::vector<std::pair<unsigned char, unsigned char>> ranges;
    bool contains(unsigned char byte) const;
  };

  bool tokenMatches(const Token& token, unsigned char byte) const;

  std::string text_;
  bool literal_ = true;  // no wildcard at all: matches exactly text_
  std::vector<Token> tokens_;
  std::vector<ByteSet> sets_;
};

}  // namespace vornik::manifest

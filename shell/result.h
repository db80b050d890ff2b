#pragma once

#include <string>
#include <utility>
#include <variant>

namespace vornik {

// An expected failure, carried as a value: the text is what the page or the log shows.
struct Failure {
  std::string message;
};

inline Failure fail(std::string message) { return Failure{std::move(message)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const std::string& error() const { return std::get<1>(state_).message; }
  Failure failure() const { return std::get<1>(state_); }

 private:
  std::variant<T, Failure> state_;
};

struct Unit {};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : failure_(std::move(failure)), ok_(false) {}

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const std::string& error() const { return failure_.message; }
  Failure failure() const { return failure_; }

 private:
  Failure failure_;
  bool ok_ = true;
};

}  // namespace vornik

// Early return on failure, so a chain of fallible steps reads one step a line:
//
//   VORNIK_TRY(auto db, textArgument(args, "db", command));  // db is the value
//   VORNIK_TRY_VOID(registry->load(db));
//
// `VORNIK_TRY(declaration, expression)` evaluates `expression` (a Result) once; on failure the
// enclosing function returns that failure unchanged (it converts to any Result); on success
// `declaration` (`auto name`, `const auto& name`, or an existing variable) takes the value by
// move. `VORNIK_TRY_VOID(expression)` does the same for a Result<void> or a result whose value
// is not needed.
// They are macros because only the enclosing function can return, and standard C++ has no
// statement expressions (a GNU extension that -Wpedantic refuses). VORNIK_TRY declares a hidden
// result named after its line: one VORNIK_TRY a line.
#define VORNIK_TRY_CONCAT_INNER(a, b) a##b
#define VORNIK_TRY_CONCAT(a, b) VORNIK_TRY_CONCAT_INNER(a, b)
#define VORNIK_TRY_NAME VORNIK_TRY_CONCAT(vornikTryResult, __LINE__)

#define VORNIK_TRY(declaration, expression)               \
  auto VORNIK_TRY_NAME = (expression);                    \
  if (!VORNIK_TRY_NAME) return VORNIK_TRY_NAME.failure(); \
  declaration = std::move(VORNIK_TRY_NAME).value()  // NOLINT(bugprone-macro-parentheses)

#define VORNIK_TRY_VOID(expression)                              \
  do {                                                           \
    if (auto vornikTryResult = (expression); !vornikTryResult) { \
      return vornikTryResult.failure();                          \
    }                                                            \
  } while (false)

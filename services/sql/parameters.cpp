/*
 * Binds a JSON array of values to a prepared SQLite statement by parameter number. bindValues
 * walks every parameter slot, parameterNumber turns each slot's name into a value number counted
 * from 1, and bindOne binds that value according to its JSON type. A bare "?", "?N" or "$N" is
 * accepted; any other name, a zero, values that are not an array, or a number past the array's end
 * fails with a text naming the problem.
 */
#include "services/sql/parameters.h"

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "services/sql/sqlite_handles.h"

namespace vornik::services::sql {

namespace {

// The value number a parameter takes, counted from 1.
Result<std::size_t> parameterNumber(const char* name, int index) {
  if (name == nullptr) return static_cast<std::size_t>(index);  // a bare "?"
  const std::string_view text(name);
  const auto digits = text.substr(1);
  // Nine digits at most, so stoul below cannot overflow; "$0" passes this test but falls through
  // to the failure because it is not above zero.
  const bool numbered = (text.front() == '$' || text.front() == '?') && !digits.empty() &&
                        digits.size() <= 9 &&
                        digits.find_first_not_of("0123456789") == std::string_view::npos;
  if (numbered) {
    const auto number = std::stoul(std::string(digits));
    if (number > 0) return static_cast<std::size_t>(number);
  }
  return fail("unsupported query parameter " + std::string(text) +
              " (parameters are numbered: $1, $2, ...)");
}

int bindOne(sqlite3_stmt* statement, int index, const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null:
    case Type::discarded:
      return sqlite3_bind_null(statement, index);
    case Type::boolean:
      return sqlite3_bind_int(statement, index, value.get<bool>() ? 1 : 0);
    case Type::number_integer:
      return sqlite3_bind_int64(statement, index, value.get<std::int64_t>());
    case Type::number_unsigned: {
      const auto number = value.get<std::uint64_t>();
      // SQLite integers are signed 64-bit; larger ones keep their magnitude as reals.
      if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return sqlite3_bind_int64(statement, index, static_cast<std::int64_t>(number));
      }
      // For example, 2^64 - 1 rounds to the nearest double, about 1.8e19, and loses its low
      // digits.
      return sqlite3_bind_double(statement, index, static_cast<double>(number));
    }
    case Type::number_float:
      return sqlite3_bind_double(statement, index, value.get<double>());
    case Type::string: {
      const auto& text = value.get_ref<const std::string&>();
      return sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
    }
    case Type::binary: {
      const auto& bytes = value.get_binary();
      return sqlite3_bind_blob64(statement, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
    }
    case Type::array:
    case Type::object: {
      // Arrays and objects are bound as compact JSON text, so [1,2] becomes "[1,2]". The replace
      // handler substitutes invalid UTF-8 instead of throwing, and SQLITE_TRANSIENT makes the
      // engine copy this local string before it is destroyed.
      const auto text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      return sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
    }
  }
  return sqlite3_bind_null(statement, index);
}

}  // namespace

Result<void> bindValues(sqlite3_stmt* statement, const nlohmann::json& values) {
  if (!values.is_array()) return fail("the query values must be a list");
  const int count = sqlite3_bind_parameter_count(statement);
  for (int index = 1; index <= count; ++index) {
    const char* name = sqlite3_bind_parameter_name(statement, index);
    VORNIK_TRY(const auto number, parameterNumber(name, index));
    // Values map by the number in the name, not by slot, so "$2 AS a, $1 AS b" with ["one","two"]
    // binds a to "two"; "$2" with one value fails with "(1 given)".
    if (number > values.size()) {
      return fail("no value for query parameter " +
                  (name ? std::string(name) : "?" + std::to_string(index)) + " (" +
                  std::to_string(values.size()) + " given)");
    }
    // A bind failure reports the engine's own error through the statement's connection.
    if (bindOne(statement, index, values[number - 1]) != SQLITE_OK) {
      return engineFailure(sqlite3_db_handle(statement));
    }
  }
  return {};
}

}  // namespace vornik::services::sql

#include "services/sql/rows_writer.h"

#include <charconv>
#include <cstdint>
#include <nlohmann/json.hpp>

namespace vornik::services::sql {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::size_t kCheckEvery = 64 * 1024;             // input bytes between limit checks

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0 when it is not
// one; `valid` then says how many of its bytes were fine before the fault (at least 1 for the
// lead byte when that byte could start a sequence).
std::size_t sequenceLength(std::string_view text, std::size_t& valid) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  valid = 0;
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  valid = 1;
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= text.size()) return 0;
    const unsigned char next = byte(i);
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return 0;
    ++valid;
  }
  return length;
}

void appendEscaped(std::string& out, unsigned char character) {
  switch (character) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default:
      break;
  }
  if (character < 0x20) {
    constexpr char kHex[] = "0123456789abcdef";
    out += "\\u00";
    out += kHex[character >> 4];
    out += kHex[character & 0xF];
  } else {
    out += static_cast<char>(character);
  }
}

template <class Number>
void appendNumber(std::string& out, Number number) {
  char digits[24];
  const auto written = std::to_chars(std::begin(digits), std::end(digits), number);
  out.append(digits, written.ptr);
}

std::string describeBytes(std::size_t bytes) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  if (bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

bool appendJsonString(std::string& out, std::string_view text, std::size_t limit) {
  out += '"';
  std::size_t nextCheck = kCheckEvery;
  std::size_t i = 0;
  while (i < text.size()) {
    if (i >= nextCheck) {
      if (out.size() > limit) return false;
      nextCheck = i + kCheckEvery;
    }
    std::size_t valid = 0;
    const auto length = sequenceLength(text.substr(i), valid);
    if (length == 1) {
      appendEscaped(out, static_cast<unsigned char>(text[i]));
      ++i;
    } else if (length > 1) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      // One replacement per broken sequence; the byte that broke it starts the next one.
      out += kReplacement;
      i += valid == 0 ? 1 : valid;
    }
  }
  out += '"';
  return out.size() <= limit;
}

RowsWriter::RowsWriter(sqlite3_stmt* statement, const Limits& limits) : limits_(limits) {
  const int columns = sqlite3_column_count(statement);
  keys_.reserve(static_cast<std::size_t>(columns));
  for (int column = 0; column < columns; ++column) {
    const char* name = sqlite3_column_name(statement, column);
    std::string key = column == 0 ? "{" : ",";
    appendJsonString(key, name ? name : "", SIZE_MAX);
    key += ':';
    keys_.push_back(std::move(key));
  }
}

Failure RowsWriter::tooLarge() const {
  return fail("the result is larger than " + describeBytes(limits_.answerBytes) +
              ", more than one answer may carry; select fewer rows or columns");
}

Result<void> RowsWriter::add(sqlite3_stmt* statement) {
  if (rows_ == limits_.answerRows) {
    return fail("the result has more than " + std::to_string(limits_.answerRows) +
                " rows, more than one answer may carry; select fewer rows");
  }
  const std::size_t limit = limits_.answerBytes;
  if (rows_ > 0) text_ += ',';
  if (keys_.empty()) text_ += '{';
  for (std::size_t column = 0; column < keys_.size(); ++column) {
    text_ += keys_[column];
    const int index = static_cast<int>(column);
    switch (sqlite3_column_type(statement, index)) {
      case SQLITE_INTEGER:
        appendNumber(text_, static_cast<std::int64_t>(sqlite3_column_int64(statement, index)));
        break;
      case SQLITE_FLOAT:
        // The JSON library's form of a real: shortest round trip, null for NaN and infinities.
        text_ += nlohmann::json(sqlite3_column_double(statement, index)).dump();
        break;
      case SQLITE_TEXT: {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, index));
        // Its JSON text is at least as long as the value: refuse before copying any of it.
        if (text_.size() + size > limit) return tooLarge();
        if (!appendJsonString(text_, std::string_view(bytes, size), limit)) return tooLarge();
        break;
      }
      case SQLITE_BLOB: {
        const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, index));
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, index));
        // At least one digit and one separator per byte.
        if (text_.size() + 2 * size > limit) return tooLarge();
        text_ += '[';
        for (std::size_t i = 0; i < size; ++i) {
          if (i > 0) text_ += ',';
          appendNumber(text_, static_cast<unsigned>(bytes[i]));
        }
        text_ += ']';
        break;
      }
      default:
        text_ += "null";
        break;
    }
    if (text_.size() > limit) return tooLarge();
  }
  text_ += '}';
  ++rows_;
  if (text_.size() + 1 > limit) return tooLarge();
  return {};
}

std::string RowsWriter::finish() && {
  text_ += ']';
  return std::move(text_);
}

}  // namespace vornik::services::sql

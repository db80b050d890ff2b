/*
 * Turns a command's outcome into the script object the relay hands back to the page. answerRecord
 * picks the status, type and body text from the outcome's case: a failure, raw bytes, JSON text or
 * a JSON value. record then builds a plain object with those three properties. Each text is made
 * by textValue from an explicit pointer and length.
 */
#include "shell/gtk/command_answer.h"

#include <string>
#include <string_view>

#include "shell/command.h"
#include "shell/request_body.h"
#include "shell/text.h"
#include "shell/wire_contract.h"

namespace vornik::shell::gtk {

namespace {

using Value = GObjectPtr<JSCValue>;

// A text value from UTF-8, its whole length: a zero byte is a character like any other.
Value textValue(JSCContext* context, std::string_view utf8) {
  // The size is passed explicitly, so a zero byte inside the text does not end it.
  GBytes* bytes = g_bytes_new(utf8.data(), utf8.size());
  auto value = Value::adopt(jsc_value_new_string_from_bytes(context, bytes));
  g_bytes_unref(bytes);
  return value;
}

Value record(JSCContext* context, int status, std::string_view type, std::string_view utf8Body) {
  auto record = Value::adopt(jsc_value_new_object(context, nullptr, nullptr));
  auto statusValue = Value::adopt(jsc_value_new_number(context, status));
  jsc_value_object_set_property(record.get(), "status", statusValue.get());
  jsc_value_object_set_property(record.get(), "type", textValue(context, type).get());
  jsc_value_object_set_property(record.get(), "body", textValue(context, utf8Body).get());
  return record;
}

}  // namespace

// A failure carries no value, so it is checked first. Whatever is neither Bytes nor JsonText is
// read as Json.
GObjectPtr<JSCValue> answerRecord(JSCContext* context, const CommandOutcome& outcome) {
  if (!outcome) return record(context, kFailureStatus, kErrorType, utf8Lossy(outcome.error()));
  if (const auto* bytes = std::get_if<Bytes>(&outcome.value())) {
    return record(context, kAnswerStatus, kBytesType, byteText(*bytes));
  }
  if (const auto* text = std::get_if<JsonText>(&outcome.value())) {
    return record(context, kAnswerStatus, kJsonType, utf8Lossy(text->text));
  }
  const auto& json = std::get<Json>(outcome.value());
  // Replaces what is not UTF-8 itself.
  return record(context, kAnswerStatus, kJsonType,
                json.dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace vornik::shell::gtk

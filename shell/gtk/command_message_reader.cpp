#include "shell/gtk/command_message_reader.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/scheme_handler.h"
#include "shell/request_body.h"
#include "shell/request_origin.h"
#include "shell/text.h"

namespace vornik::shell::gtk {

namespace {

using Value = GObjectPtr<JSCValue>;

Value property(JSCValue* object, const char* name) {
  return Value::adopt(jsc_value_object_get_property(object, name));
}

Value element(JSCValue* list, std::size_t index) {
  return Value::adopt(jsc_value_object_get_property_at_index(list, static_cast<guint>(index)));
}

// The length of a list, or of a text in UTF-16 units, read without copying anything: a text's
// UTF-8 form is at least that many bytes.
std::size_t lengthOf(JSCValue* value) {
  const double length = jsc_value_to_double(property(value, "length").get());
  return length > 0 ? static_cast<std::size_t>(length) : 0;
}

bool isText(JSCValue* value) { return value != nullptr && jsc_value_is_string(value); }

// The UTF-8 bytes of a text value.
std::string copyText(JSCValue* value) {
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string text(data ? data : "", size);
  g_bytes_unref(bytes);
  return text;
}

// A text of at most `maxBytes` of UTF-8, copied only when its length allows it.
struct BoundedText {
  enum class Kind { kNotText, kTooLong, kText } kind;
  std::string text;
};

BoundedText boundedText(JSCValue* value, std::size_t maxBytes) {
  using Kind = BoundedText::Kind;
  if (!isText(value)) return {Kind::kNotText, {}};
  if (lengthOf(value) > maxBytes) return {Kind::kTooLong, {}};
  auto text = copyText(value);
  if (text.size() > maxBytes) return {Kind::kTooLong, {}};
  return {Kind::kText, std::move(text)};
}

Failure unreadable(std::string_view why) {
  return fail("could not read the command request: " + std::string(why));
}

// As much of the name as the error output shows, however long the name is.
std::string nameForLog(JSCValue* message) {
  const auto name = property(message, "name");
  if (!isText(name.get())) return {};
  if (lengthOf(name.get()) <= kMaxCommandNameBytes) return copyText(name.get());
  const auto start = Value::adopt(
      jsc_value_object_invoke_method(name.get(), "slice", G_TYPE_INT, 0, G_TYPE_INT,
                                     static_cast<int>(kMaxCommandNameBytes), G_TYPE_NONE));
  return isText(start.get()) ? copyText(start.get()) : std::string();
}

Result<std::string> nameOf(JSCValue* message) {
  auto name = boundedText(property(message, "name").get(), kMaxCommandNameBytes);
  if (name.kind == BoundedText::Kind::kNotText) return unreadable("the name is not a text");
  if (name.kind == BoundedText::Kind::kTooLong) return fail(nameTooLongText());
  return std::move(name.text);
}

// The page's option headers: a list of [name, value] texts, counted and measured before any is
// copied; names in lower case, without the names a command never receives.
Result<Headers> headersOf(JSCValue* message) {
  const auto list = property(message, "headers");
  if (!list || !jsc_value_is_array(list.get())) return unreadable("the headers are not a list");
  const auto count = lengthOf(list.get());
  if (count > kMaxOptionHeaders) return fail(tooManyHeadersText());
  std::vector<std::pair<Value, Value>> pairs;
  std::size_t length = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const auto pair = element(list.get(), i);
    if (!pair || !jsc_value_is_array(pair.get()) || lengthOf(pair.get()) != 2) {
      return unreadable("a header is not a name and a value");
    }
    auto name = element(pair.get(), 0);
    auto value = element(pair.get(), 1);
    if (!isText(name.get()) || !isText(value.get())) {
      return unreadable("a header is not a name and a value");
    }
    length += lengthOf(name.get()) + lengthOf(value.get());
    if (length > kMaxOptionHeaderBytes) return fail(headersTooLargeText());
    pairs.emplace_back(std::move(name), std::move(value));
  }
  Headers headers;
  std::size_t bytes = 0;
  for (const auto& [nameValue, valueValue] : pairs) {
    auto name = lowerAscii(copyText(nameValue.get()));
    auto value = copyText(valueValue.get());
    bytes += name.size() + value.size();
    if (bytes > kMaxOptionHeaderBytes) return fail(headersTooLargeText());
    if (isOptionHeaderName(name)) headers[std::move(name)] = std::move(value);
  }
  return headers;
}

Result<BodyType> bodyTypeOf(JSCValue* message) {
  const auto text =
      boundedText(property(message, "type").get(), std::max(kBytesType.size(), kJsonType.size()));
  const auto type = shell::bodyTypeOf(text.text);
  if (text.kind != BoundedText::Kind::kText || !type) {
    return unreadable("the body type is neither JSON nor bytes");
  }
  return *type;
}

}  // namespace

Result<IpcHead> readCommandHead(JSCValue* message, const CommandRouter& router,
                                const MessageSender& sender) {
  if (!jsc_value_is_object(message)) return unreadable("not a record");
  IpcHead head;
  auto key = boundedText(property(message, "key").get(), kMaxKeyBytes);
  if (key.kind != BoundedText::Kind::kText || !router.acceptsKey(key.text)) {
    return refuseWithoutKey(nameForLog(message));
  }
  head.key = std::move(key.text);
  VORNIK_TRY(head.name, nameOf(message));
  VORNIK_TRY(head.headers, headersOf(message));
  VORNIK_TRY(head.bodyType, bodyTypeOf(message));
  // The engine gives the relay the page message's origin.
  const auto origin = property(message, "origin");
  if (!isText(origin.get())) return unreadable("the origin is not a text");
  head.webviewLabel = sender.windowLabel;
  head.windowLabel = head.webviewLabel;
  // The relay sends from the view's top document: its address, and the origin of the page's
  // message, are the request's.
  head.origin = requestOrigin(sender.address, {{"origin", copyText(origin.get())}}, kOwnOrigin);
  VORNIK_TRY_VOID(router.admit(head));
  return head;
}

// A raw body comes as a list of texts of one character per byte; a JSON body as one text.
Result<Bytes> readCommandBody(JSCValue* message, BodyType type) {
  const auto body = property(message, "body");
  const auto limit = maxBodyBytes(type);
  if (type == BodyType::kJson) {
    auto text = boundedText(body.get(), limit);
    if (text.kind == BoundedText::Kind::kNotText) return unreadable("the body is not a text");
    if (text.kind == BoundedText::Kind::kTooLong) return fail(tooLargeText(limit));
    return Bytes(text.text.begin(), text.text.end());
  }
  if (!body || !jsc_value_is_array(body.get())) return unreadable("the body is not a list");
  Bytes bytes;
  const auto count = lengthOf(body.get());
  for (std::size_t i = 0; i < count; ++i) {
    const auto chunk = element(body.get(), i);
    if (!isText(chunk.get())) return unreadable("a part of the body is not a text");
    // One character per byte: the chunk's length is the bytes it adds.
    if (bytes.size() + lengthOf(chunk.get()) > limit) return fail(tooLargeText(limit));
    const auto appended = appendByteText(copyText(chunk.get()), bytes, limit);
    if (!appended) return unreadable(appended.error());
  }
  return bytes;
}

}  // namespace vornik::shell::gtk

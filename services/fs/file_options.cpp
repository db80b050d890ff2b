/*
 * Turns the JSON option records of "write_file" and "open", and the text or number that names a
 * file handle, into checked values or an error message. Each parser starts from a default-filled
 * struct and builds a table from option key to a setter bound to one field of it. applyOptions
 * then runs the setter for every key the record holds, so keys left out keep their defaults. Open
 * options are checked again as a whole afterwards, because some choices only make sense together.
 * A handle number is taken from the request's rid header first, then from its rid argument.
 */
#include "services/fs/file_options.h"

#include <charconv>
#include <cstdint>
#include <functional>
#include <map>

#include "shell/bounded_json.h"
#include "shell/command.h"

namespace vornik::services::fs {

namespace {

using shell::Json;

Result<bool> flag(const Json& value, const std::string& key) {
  // Null reads as false, and the setter writes that false into the field. So "create":null turns
  // off a default of true rather than leaving it alone.
  if (value.is_null()) return false;
  if (!value.is_boolean()) return fail("invalid file option " + key + ": expected true or false");
  return value.get<bool>();
}

Result<std::optional<unsigned>> permissionBits(const Json& value) {
  if (value.is_null()) return std::optional<unsigned>();
  // is_number_unsigned already rules out negative and fractional numbers. The range is checked on
  // the 64-bit value before narrowing, with 07777 being 4095. For example, 420 (0644) passes,
  // while 65536 is refused.
  if (!value.is_number_unsigned() || value.get<std::uint64_t>() > 07777) {
    return fail("invalid file option mode: expected permission bits from 0 to 0o7777");
  }
  return std::optional<unsigned>(value.get<unsigned>());
}

// Applies every key of `options` through the setters; an unknown key is an error, so a
// caller never believes an option took effect that this host does not offer.
Result<void> applyOptions(
    const Json& options,
    const std::map<std::string, std::function<Result<void>(const Json&)>>& setters) {
  // No record at all means every default stands.
  if (options.is_null()) return {};
  if (!options.is_object()) return fail("invalid file options: expected a record");
  for (const auto& [key, value] : options.items()) {
    const auto setter = setters.find(key);
    if (setter == setters.end()) return fail("unsupported file option: " + key);
    // A failing setter ends the loop with its error, and no later key is applied.
    VORNIK_TRY_VOID(setter->second(value));
  }
  return {};
}

std::function<Result<void>(const Json&)> setFlag(bool& target, const std::string& key) {
  // The lambda holds a reference to the field, so the struct it writes must outlive every call.
  // Here the table and the struct both live within one parser call. The key is copied for the
  // error text.
  return [&target, key](const Json& value) -> Result<void> {
    VORNIK_TRY(target, flag(value, key));
    return {};
  };
}

std::function<Result<void>(const Json&)> setMode(std::optional<unsigned>& target) {
  return [&target](const Json& value) -> Result<void> {
    VORNIK_TRY(target, permissionBits(value));
    return {};
  };
}

}  // namespace

Result<WriteOptions> parseWriteOptions(const Json& options) {
  WriteOptions parsed;
  // The setters write straight into parsed, so a record such as {"append":true} keeps create at
  // its default of true.
  VORNIK_TRY_VOID(applyOptions(options, {{"append", setFlag(parsed.append, "append")},
                                         {"create", setFlag(parsed.create, "create")},
                                         {"createNew", setFlag(parsed.createNew, "createNew")},
                                         {"mode", setMode(parsed.mode)}}));
  return parsed;
}

Result<WriteOptions> parseWriteOptionsHeader(const std::optional<std::string>& header) {
  // These spellings are settled before any JSON parsing; "undefined" is not JSON at all.
  if (!header || header->empty() || *header == "null" || *header == "undefined") {
    return WriteOptions{};
  }
  // A page's header, read with the depth bound of all outside JSON.
  const auto json = shell::parseBoundedJson<Json>(*header);
  // The refusal quotes the whole header as it was sent.
  if (!json) return fail("invalid file options: not JSON: " + *header);
  return parseWriteOptions(*json);
}

Result<OpenOptions> parseOpenOptions(const Json& options) {
  OpenOptions parsed;
  VORNIK_TRY_VOID(applyOptions(options, {{"read", setFlag(parsed.read, "read")},
                                         {"write", setFlag(parsed.write, "write")},
                                         {"append", setFlag(parsed.append, "append")},
                                         {"truncate", setFlag(parsed.truncate, "truncate")},
                                         {"create", setFlag(parsed.create, "create")},
                                         {"createNew", setFlag(parsed.createNew, "createNew")},
                                         {"mode", setMode(parsed.mode)}}));
  // A record that only asks for writing does not also ask for reading.
  if (options.is_object() && !options.contains("read") && (parsed.write || parsed.append)) {
    // The default read=true is cleared only when the record leaves read out. So {"append":true}
    // opens for appending only, while {"read":true,"write":true} keeps both.
    parsed.read = false;
  }
  // For example, {"read":false} leaves all three off and is refused here.
  if (!parsed.read && !parsed.write && !parsed.append) {
    return fail("invalid file options: open needs read, write or append");
  }
  // {"create":true} fails here: read stays at its default, but nothing writes. Likewise
  // {"read":true,"truncate":true}.
  if ((parsed.truncate || parsed.create || parsed.createNew) && !parsed.write && !parsed.append) {
    return fail("invalid file options: truncate and create need write or append");
  }
  return parsed;
}

Result<std::uint32_t> parseHandleId(const std::string& text) {
  std::uint32_t id = 0;
  const auto* end = text.data() + text.size();
  // For an unsigned target, from_chars takes no sign or leading space. "4294967296" gives
  // result_out_of_range, and "7x" stops before the end, so each of these is refused.
  const auto [stop, error] = std::from_chars(text.data(), end, id);
  if (text.empty() || error != std::errc() || stop != end) {
    return fail("invalid file handle: " + text);
  }
  return id;
}

Result<std::uint32_t> handleOf(const shell::CommandRequest& request) {
  // A rid header wins even when the arguments also carry a rid.
  if (const auto rid = request.headers.find("rid"); rid != request.headers.end()) {
    return parseHandleId(rid->second);
  }
  const auto& args = request.args;
  if (!args.is_object() || !args.contains("rid")) return fail("missing the file handle");
  const auto& rid = args["rid"];
  // The range is checked through a signed 64-bit read before narrowing to 32 bits. A negative,
  // fractional or too large number falls through to the final error, while a string is parsed like
  // a header.
  if (rid.is_number_integer() && rid.get<std::int64_t>() >= 0 &&
      rid.get<std::int64_t>() <= UINT32_MAX) {
    return rid.get<std::uint32_t>();
  }
  if (rid.is_string()) return parseHandleId(rid.get<std::string>());
  return fail("invalid file handle: expected a whole number");
}

}  // namespace vornik::services::fs

#include "shell/bounded_json.h"

#include <nlohmann/json.hpp>
#include <string>

namespace vornik::shell {

template <class BasicJson>
Result<BasicJson> parseBoundedJson(std::string_view text, std::size_t maxDepth) {
  // The library's reader keeps its own stack on the heap; the callback sees each array and
  // object as it opens, with the number of enclosing ones, and drops a deeper one unbuilt.
  bool tooDeep = false;
  const auto guard = [&tooDeep, maxDepth](int depth, typename BasicJson::parse_event_t event,
                                          BasicJson&) {
    using Event = typename BasicJson::parse_event_t;
    if ((event == Event::object_start || event == Event::array_start) &&
        static_cast<std::size_t>(depth) >= maxDepth) {
      tooDeep = true;
      return false;
    }
    return !tooDeep;
  };
  BasicJson parsed;
  try {
    parsed = BasicJson::parse(text.begin(), text.end(), guard);
  } catch (const typename BasicJson::exception& error) {
    return fail(error.what());
  }
  if (tooDeep) {
    return fail("JSON nested more than " + std::to_string(maxDepth) + " levels deep");
  }
  return parsed;
}

template Result<nlohmann::json> parseBoundedJson(std::string_view, std::size_t);
template Result<nlohmann::ordered_json> parseBoundedJson(std::string_view, std::size_t);

}  // namespace vornik::shell

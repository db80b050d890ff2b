/*
 * The two frame documents pass only as exact text; any other address passes only when its origin
 * is exactly ownOrigin.
 */
#include "shell/navigation_rule.h"

#include "shell/request_origin.h"

namespace vornik::shell {

bool mayNavigateTo(std::string_view address, std::string_view ownOrigin) {
  if (address == "about:blank" || address == "about:srcdoc") return true;
  return originOf(address) == ownOrigin;
}

}  // namespace vornik::shell

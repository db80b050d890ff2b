#pragma once

#include <string>
#include <string_view>

#include "shell/command_fwd.h"

namespace vornik::shell {

// "scheme://host[:port]" of an address; "null" for an address without an authority (data:,
// about:blank) or no address at all, the way a browser names an opaque origin.
std::string originOf(std::string_view address);

// The origin a command request comes from. The web view's address alone is not enough: a frame
// of another origin inside the page sends its requests through the same view. So the request's
// own Origin header, and the origin of its Referer, count as well; the first of the three that
// is not `ownOrigin` is the request's origin, else it is `ownOrigin`. `headers` have lower-case
// names.
std::string requestOrigin(std::string_view viewAddress, const Headers& headers,
                          std::string_view ownOrigin);

}  // namespace vornik::shell

#pragma once

#include <string_view>

namespace vornik::shell {

// Whether a web view may load `address` into its window or one of its frames: a page of the
// served origin itself, or the empty document of a frame the page makes (about:blank,
// about:srcdoc), which takes the page's own origin. Every other address (another site, another
// host or port of the scheme, data:, blob:, file:) is refused: the window stays the
// application's, and a link meant for the desktop goes there through the opener's page script.
bool mayNavigateTo(std::string_view address, std::string_view ownOrigin);

}  // namespace vornik::shell

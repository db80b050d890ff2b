#pragma once

#include <string>
#include <string_view>

#include "shell/result.h"

namespace vornik::shell {

// The origin the shell serves the application's own pages from.
inline constexpr std::string_view kServedOrigin = "vornik://localhost";

// The name of the callback channel's own fetch command, which every page may call.
inline constexpr std::string_view kChannelFetchCommand = "plugin:__CHANNEL__|fetch";

struct CheckInput {
  std::string_view command;  // full name, "plugin:sql|execute" or a bare host command
  std::string_view window;   // calling window's label
  std::string_view webview;  // calling web view's label
  std::string_view origin;   // the page origin that sent the request
  bool localOrigin = false;  // true only when origin equals the served origin exactly
};

// Decides whether the page may call a command; the application's grants implement it. The
// failure text is what the page is answered.
class CommandCheck {
 public:
  virtual ~CommandCheck() = default;
  virtual Result<void> check(const CheckInput& input) const = 0;
};

}  // namespace vornik::shell

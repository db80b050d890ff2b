#pragma once

#include <string>
#include <string_view>

#include "shell/result.h"
#include "shell/wire_contract.h"

namespace vornik::shell {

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

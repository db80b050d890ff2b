#pragma once

#include <jsc/jsc.h>

#include <string>
#include <string_view>

#include "shell/gtk/gobject_ptr.h"
#include "shell/result.h"

namespace vornik::shell::testing {

// A bare JavaScriptCore context, without a web view: runs the scripts the host hands the page
// as the host built them, against stand-ins for what of the page they use.
class ScriptContext {
 public:
  ScriptContext();

  // Runs `script` in the context's one global scope; gives its value as JSON text ("undefined"
  // when it has none), or the text of the exception it threw.
  Result<std::string> run(std::string_view script);

  // The context itself, for tests that build values in it by hand.
  JSCContext* get() const { return context_.get(); }

 private:
  gtk::GObjectPtr<JSCContext> context_;
};

}  // namespace vornik::shell::testing

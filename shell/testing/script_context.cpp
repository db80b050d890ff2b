#include "shell/testing/script_context.h"

#include <memory>

namespace vornik::shell::testing {

ScriptContext::ScriptContext() : context_(gtk::GObjectPtr<JSCContext>::adopt(jsc_context_new())) {}

Result<std::string> ScriptContext::run(std::string_view script) {
  auto value = gtk::GObjectPtr<JSCValue>::adopt(
      jsc_context_evaluate(context_.get(), script.data(), static_cast<gssize>(script.size())));
  if (JSCException* exception = jsc_context_get_exception(context_.get())) {
    const std::unique_ptr<char, gtk::GFreeDeleter> text(jsc_exception_to_string(exception));
    jsc_context_clear_exception(context_.get());
    return fail(text ? text.get() : "an exception without a text");
  }
  if (!value || jsc_value_is_undefined(value.get())) return std::string("undefined");
  const std::unique_ptr<char, gtk::GFreeDeleter> json(jsc_value_to_json(value.get(), 0));
  return std::string(json ? json.get() : "undefined");
}

}  // namespace vornik::shell::testing

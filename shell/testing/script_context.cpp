#include "shell/testing/script_context.h"

#include <memory>

namespace vornik::shell::testing {

namespace {

// Every context runs in one virtual machine that lives as long as the test program: the
// engine's teardown of a machine calls into the program's own (sanitized) copy of a standard
// library template, which the sanitizer build takes for a call on a wrong type.
JSCVirtualMachine* sharedMachine() {
  static JSCVirtualMachine* const machine = jsc_virtual_machine_new();
  return machine;
}

}  // namespace

// The sanitizer builds see only part of the engine, which is built without them: it keeps what
// it allocates reachable from its own heap, which the leak checker does not scan, and it orders
// its own threads' work in ways the race checker does not see. What is found inside the engine
// is its own, never this program's. The names are the sanitizer runtimes' hooks.
extern "C" const char* __lsan_default_suppressions() {  // NOLINT(bugprone-reserved-identifier)
  return "leak:libjavascriptcoregtk-4.1.so\n";
}
extern "C" const char* __tsan_default_suppressions() {  // NOLINT(bugprone-reserved-identifier)
  return "race:libjavascriptcoregtk-4.1.so\n";
}

ScriptContext::ScriptContext()
    : context_(gtk::GObjectPtr<JSCContext>::adopt(
          jsc_context_new_with_virtual_machine(sharedMachine()))) {}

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

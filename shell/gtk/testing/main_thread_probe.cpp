// Preloaded (LD_PRELOAD) into the application by an end-to-end test, never linked into it:
// reports on the error output every call of the WebKit functions that answer the page or run
// script in it when the call is made off the process's main thread, then makes the call.
#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>

namespace {

void check(const char* name) {
  // The main thread's id is the process id.
  if (syscall(SYS_gettid) == getpid()) return;
  std::fprintf(stderr, "main-thread probe: %s called off the main thread\n", name);
}

template <class Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

void webkit_uri_scheme_request_finish_with_response(void* request, void* response) {
  check(__func__);
  static const auto real = next<void (*)(void*, void*)>(__func__);
  real(request, response);
}

void webkit_uri_scheme_request_finish(void* request, void* stream, long length, const char* type) {
  check(__func__);
  static const auto real = next<void (*)(void*, void*, long, const char*)>(__func__);
  real(request, stream, length, type);
}

void webkit_uri_scheme_request_finish_error(void* request, void* error) {
  check(__func__);
  static const auto real = next<void (*)(void*, void*)>(__func__);
  real(request, error);
}

void* webkit_uri_scheme_response_new(void* stream, long length) {
  check(__func__);
  static const auto real = next<void* (*)(void*, long)>(__func__);
  return real(stream, length);
}

void webkit_script_message_reply_return_value(void* reply, void* value) {
  check(__func__);
  static const auto real = next<void (*)(void*, void*)>(__func__);
  real(reply, value);
}

void webkit_web_view_evaluate_javascript(void* view, const char* script, long length,
                                         const char* world, const char* source, void* cancellable,
                                         void* callback, void* data) {
  check(__func__);
  static const auto real =
      next<void (*)(void*, const char*, long, const char*, const char*, void*, void*, void*)>(
          __func__);
  real(view, script, length, world, source, cancellable, callback, data);
}

}  // extern "C"

#pragma once

#include <sqlite3.h>

#include <string>
#include <string_view>

namespace vornik::services::sql {

// What the page's statements may not do, checked by the engine while it prepares each one:
// reach other files (ATTACH, DETACH, VACUUM INTO, which attaches its target), change how the
// connection keeps data safe or how much memory it takes (PRAGMAs that set something), hand out
// or take code addresses (fts3_tokenizer), or create virtual tables. The PRAGMAs that only
// report on the schema or on a setting stay open, and so do the table-valued functions.
class Authorizer {
 public:
  // Installs the check on `connection`; `this` must outlive the connection's statements.
  void install(sqlite3* connection);

  // Why the last refused statement was refused (empty when none was).
  const std::string& refusal() const { return refusal_; }
  void clearRefusal() { refusal_.clear(); }

  // The rule itself: empty when the action may run, else the reason it may not.
  static std::string check(int action, const char* first, const char* second);

 private:
  static int onAction(void* self, int action, const char* first, const char* second,
                      const char* database, const char* trigger);

  std::string refusal_;
};

// Whether a PRAGMA may run: `value` is the text after "=" or inside the brackets, or null.
bool pragmaAllowed(std::string_view name, const char* value);

}  // namespace vornik::services::sql

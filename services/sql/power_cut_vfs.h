#pragma once

#include <sqlite3.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace vornik::services::sql {

// For tests: the default file system of the engine, wrapped so that a simulated power cut
// forgets what the operating system never promised to keep. Each file the engine opens by name
// is remembered as it was when first opened and after every sync; `cut` puts every such file
// back to that state and makes later writes, syncs and deletes vanish, as they would on a
// machine without power, until `powerOn`. (A kill -9 cannot show this: the kernel keeps every
// byte a killed process wrote.) Installed as the default file system while it lives.
class PowerCutVfs {
 public:
  PowerCutVfs();
  ~PowerCutVfs();
  PowerCutVfs(const PowerCutVfs&) = delete;
  PowerCutVfs& operator=(const PowerCutVfs&) = delete;

  void cut();
  void powerOn();

  struct File;  // what the engine holds for an open file

 private:
  static int open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* out);
  static int remove(sqlite3_vfs* vfs, const char* name, int syncDirectory);
  static PowerCutVfs& of(sqlite3_vfs* vfs) { return *static_cast<PowerCutVfs*>(vfs->pAppData); }
  static PowerCutVfs& of(sqlite3_file* file);

  void remember(const std::string& path);  // its contents now are durable
  bool down() const;

  sqlite3_vfs* real_;
  sqlite3_vfs vfs_;
  sqlite3_io_methods methods_{};
  mutable std::mutex mutex_;
  bool down_ = false;
  std::map<std::string, std::optional<std::string>> durable_;  // nullopt: no file
};

}  // namespace vornik::services::sql

/*
 * Wraps the engine's "unix" file system and registers the wrapper as the default while the object
 * lives. Each open places the real file object inside the same allocation, just behind a small
 * wrapper, and every I/O call is forwarded to that real file. While the object is down, writes,
 * truncations, syncs and deletes report success but do nothing. Each successful sync of a named
 * file records its current bytes as durable. `cut` rewrites or removes every recorded file to
 * match those records, under the one mutex that open, remove and remember also take.
 */
#include "services/sql/power_cut_vfs.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>

namespace vornik::services::sql {

namespace {

// Reads the whole file as raw bytes. An unopenable file gives nullopt, which `durable_` stores to
// mean that no file exists.
std::optional<std::string> contentsOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// `base` must come first: the engine hands back a pointer to it, and `cast` reinterprets that
// pointer as the whole File.
struct PowerCutVfs::File {
  sqlite3_file base;
  sqlite3_file* real;
  PowerCutVfs* owner;
  std::string* path;  // null for files without a name
};

namespace {

PowerCutVfs::File* cast(sqlite3_file* file) { return reinterpret_cast<PowerCutVfs::File*>(file); }
sqlite3_file* realOf(sqlite3_file* file) { return cast(file)->real; }

}  // namespace

PowerCutVfs& PowerCutVfs::of(sqlite3_file* file) { return *cast(file)->owner; }

PowerCutVfs::PowerCutVfs() : real_(sqlite3_vfs_find("unix")), vfs_(*real_) {
  vfs_.zName = "power-cut";
  // Room for the wrapper, the real file and 16 spare bytes, which `open` uses to align the real
  // file.
  vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile + 16;
  // Lets the static callbacks find this object again through `of(vfs)`.
  vfs_.pAppData = this;
  vfs_.pNext = nullptr;
  vfs_.xOpen = &PowerCutVfs::open;
  vfs_.xDelete = &PowerCutVfs::remove;

  auto& m = methods_;
  m.iVersion = 3;
  m.xClose = [](sqlite3_file* f) {
    // Closes the real file only if it has methods, then frees the path copy that open made.
    const int closed = realOf(f)->pMethods ? realOf(f)->pMethods->xClose(realOf(f)) : SQLITE_OK;
    delete cast(f)->path;
    return closed;
  };
  m.xRead = [](sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
    return realOf(f)->pMethods->xRead(realOf(f), data, amount, offset);
  };
  m.xWrite = [](sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
    // While down, a write reports success but reaches nothing, as if it were lost with the power.
    if (of(f).down()) return SQLITE_OK;
    return realOf(f)->pMethods->xWrite(realOf(f), data, amount, offset);
  };
  m.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
    if (of(f).down()) return SQLITE_OK;
    return realOf(f)->pMethods->xTruncate(realOf(f), size);
  };
  m.xSync = [](sqlite3_file* f, int flags) {
    if (of(f).down()) return SQLITE_OK;
    const int synced = realOf(f)->pMethods->xSync(realOf(f), flags);
    // After a successful real sync, the file's current bytes become the state `cut` restores.
    // Files without a name are never recorded.
    if (synced == SQLITE_OK && cast(f)->path) of(f).remember(*cast(f)->path);
    return synced;
  };
  m.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) {
    return realOf(f)->pMethods->xFileSize(realOf(f), size);
  };
  m.xLock = [](sqlite3_file* f, int lock) { return realOf(f)->pMethods->xLock(realOf(f), lock); };
  m.xUnlock = [](sqlite3_file* f, int lock) {
    return realOf(f)->pMethods->xUnlock(realOf(f), lock);
  };
  m.xCheckReservedLock = [](sqlite3_file* f, int* out) {
    return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out);
  };
  m.xFileControl = [](sqlite3_file* f, int op, void* arg) {
    return realOf(f)->pMethods->xFileControl(realOf(f), op, arg);
  };
  m.xSectorSize = [](sqlite3_file* f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); };
  m.xDeviceCharacteristics = [](sqlite3_file* f) {
    return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f));
  };
  m.xShmMap = [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
    return realOf(f)->pMethods->xShmMap(realOf(f), page, size, extend, out);
  };
  m.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
    return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags);
  };
  m.xShmBarrier = [](sqlite3_file* f) { realOf(f)->pMethods->xShmBarrier(realOf(f)); };
  m.xShmUnmap = [](sqlite3_file* f, int deleteFlag) {
    return realOf(f)->pMethods->xShmUnmap(realOf(f), deleteFlag);
  };
  m.xFetch = [](sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
    return realOf(f)->pMethods->xFetch(realOf(f), offset, amount, out);
  };
  m.xUnfetch = [](sqlite3_file* f, sqlite3_int64 offset, void* page) {
    return realOf(f)->pMethods->xUnfetch(realOf(f), offset, page);
  };
  // The second argument 1 makes this the default, so connections that name no file system use it.
  sqlite3_vfs_register(&vfs_, 1);
}

PowerCutVfs::~PowerCutVfs() {
  // Puts the real file system back as the default.
  sqlite3_vfs_unregister(&vfs_);
  sqlite3_vfs_register(real_, 1);
}

int PowerCutVfs::open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* out) {
  auto& self = of(vfs);
  auto* wrapper = cast(file);
  // This stays null until the real open succeeds, so a failed open is never closed through these
  // methods.
  wrapper->base.pMethods = nullptr;
  wrapper->owner = &self;
  wrapper->path = nullptr;
  // The real file lives behind the wrapper, aligned for any type.
  auto* after = reinterpret_cast<char*>(wrapper + 1);
  // For example, with 16-byte alignment, an address 8 bytes past a boundary is moved forward 8
  // bytes.
  const auto misaligned = reinterpret_cast<std::uintptr_t>(after) % alignof(std::max_align_t);
  if (misaligned != 0) after += alignof(std::max_align_t) - misaligned;
  wrapper->real = reinterpret_cast<sqlite3_file*>(after);
  if (name != nullptr) {
    std::lock_guard lock(self.mutex_);
    // What a file held before the engine first opened it survives any cut.
    self.durable_.try_emplace(name, contentsOf(name));
  }
  const int opened = self.real_->xOpen(self.real_, name, wrapper->real, flags, out);
  if (opened != SQLITE_OK) return opened;
  // The wrapper owns this copy, and xClose frees it.
  if (name != nullptr) wrapper->path = new std::string(name);
  wrapper->base.pMethods = &self.methods_;
  return SQLITE_OK;
}

int PowerCutVfs::remove(sqlite3_vfs* vfs, const char* name, int syncDirectory) {
  auto& self = of(vfs);
  // While down, a delete vanishes and the recorded state stays as it was.
  if (self.down()) return SQLITE_OK;
  {
    std::lock_guard lock(self.mutex_);
    // A deleted file is recorded as absent, so `cut` removes it even if it is later created again.
    self.durable_[name] = std::nullopt;
  }
  return self.real_->xDelete(self.real_, name, syncDirectory);
}

void PowerCutVfs::remember(const std::string& path) {
  // The file is read before the lock is taken, and only the store happens under the mutex.
  auto contents = contentsOf(path);
  std::lock_guard lock(mutex_);
  durable_[path] = std::move(contents);
}

bool PowerCutVfs::down() const {
  std::lock_guard lock(mutex_);
  return down_;
}

void PowerCutVfs::cut() {
  std::lock_guard lock(mutex_);
  down_ = true;
  // The lock is held for the whole loop, so no forwarded call can read `down_` until every file is
  // restored. Removal errors are ignored.
  for (const auto& [path, contents] : durable_) {
    std::error_code ignored;
    if (!contents) {
      std::filesystem::remove(path, ignored);
      continue;
    }
    // Rewritten in place: the engine still holds the file open.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << *contents;
  }
}

// Recorded states are left as they are, so later writes start from the restored contents.
void PowerCutVfs::powerOn() {
  std::lock_guard lock(mutex_);
  down_ = false;
}

}  // namespace vornik::services::sql

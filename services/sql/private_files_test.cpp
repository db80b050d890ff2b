// The databases' folder and files are their owner's alone: a new installation, an older one
// with files everyone could read, and links put in their place. Real files through the real
// engine.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "services/sql/database.h"
#include "services/sql/sql_test_support.h"

namespace vornik::services::sql {
namespace {

using nlohmann::json;

// The permission bits of a folder or file itself (a link is not followed), or -1 when missing.
int permissionsOf(const std::filesystem::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return -1;
  return static_cast<int>(status.st_mode & 07777);
}

// Sets the process's umask for the test's duration.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(previous_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t previous_;
};

// A connection of the engine's own, as an older version of the application opened the file.
struct PlainConnection {
  explicit PlainConnection(const std::filesystem::path& file) {
    sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  }
  ~PlainConnection() { sqlite3_close(raw); }
  PlainConnection(const PlainConnection&) = delete;
  PlainConnection& operator=(const PlainConnection&) = delete;
  int exec(const char* sql) { return sqlite3_exec(raw, sql, nullptr, nullptr, nullptr); }

  sqlite3* raw = nullptr;
};

void writeARow(Database& database) {
  ASSERT_TRUE(database.execute("CREATE TABLE IF NOT EXISTS t (v TEXT)", json::array()));
  ASSERT_TRUE(database.execute("INSERT INTO t VALUES ('paper')", json::array()));
}

TEST(PrivateDatabaseFiles, ANewFolderAndDatabaseAreTheOwnersAloneWhateverTheUmask) {
  for (const mode_t mask : {022, 0, 077, 0277}) {
    SCOPED_TRACE(testing::Message() << "umask " << std::oct << mask);
    TemporaryFolder folder;
    const auto parent = folder.path() / "config";
    const auto file = parent / "com.vornik.demo" / "typingtest.db";
    std::unique_ptr<Database> database;
    {
      ScopedUmask umask(mask);
      auto opened = Database::open(file);
      ASSERT_TRUE(opened) << opened.error();
      database = std::move(opened).value();
      // The engine creates the log and its index now, under the same umask.
      writeARow(*database);
    }
    EXPECT_EQ(permissionsOf(parent), 0700);
    EXPECT_EQ(permissionsOf(file.parent_path()), 0700);
    EXPECT_EQ(permissionsOf(file), 0600);
    EXPECT_EQ(permissionsOf(file.string() + "-wal"), 0600);
    EXPECT_EQ(permissionsOf(file.string() + "-shm"), 0600);
  }
}

TEST(PrivateDatabaseFiles, AnOlderInstallationIsTightenedAtStartAndKeepsItsData) {
  TemporaryFolder folder;
  const auto configDir = folder.path() / "com.vornik.demo";
  const auto file = configDir / "typingtest.db";
  const std::string wal = file.string() + "-wal";
  const std::string shm = file.string() + "-shm";
  const std::string journal = file.string() + "-journal";
  ScopedUmask umask(022);
  ASSERT_EQ(::mkdir(configDir.c_str(), 02775), 0);
  ASSERT_EQ(::chmod(configDir.c_str(), 02775), 0);
  // A run that ended without closing its database left its log and the log's index behind.
  PlainConnection earlier(file);
  ASSERT_EQ(earlier.exec("PRAGMA journal_mode = WAL; CREATE TABLE t (v TEXT);"
                         "INSERT INTO t VALUES ('old paper')"),
            SQLITE_OK);
  std::ofstream(journal).close();
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  ASSERT_EQ(std::vector({permissionsOf(file), permissionsOf(wal), permissionsOf(shm),
                         permissionsOf(journal)}),
            std::vector({0640, 0644, 0644, 0644}));

  auto database = Database::open(file);
  ASSERT_TRUE(database) << database.error();
  EXPECT_EQ(permissionsOf(configDir), 0700);
  EXPECT_EQ(permissionsOf(file), 0600);
  EXPECT_EQ(permissionsOf(wal), 0600);
  EXPECT_EQ(permissionsOf(shm), 0600);
  EXPECT_EQ(permissionsOf(journal), 0600);
  auto rows = (*database)->select("SELECT v FROM t", json::array());
  ASSERT_TRUE(rows) << rows.error();
  EXPECT_EQ(*rows, R"([{"v":"old paper"}])");
}

// The rows of table t through a connection that may write, as the sqlite3 tool opens a file:
// closing it as the last connection of the file folds the log into the file and removes it.
std::string readWriting(const std::filesystem::path& file) {
  PlainConnection connection(file);
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(connection.raw, "SELECT group_concat(v, ', ') FROM t", -1, &raw,
                         nullptr) != SQLITE_OK) {
    return std::string("ERROR: ") + sqlite3_errmsg(connection.raw);
  }
  std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> statement(raw, &sqlite3_finalize);
  if (sqlite3_step(raw) != SQLITE_ROW) return "NO ROW";
  const auto* text = sqlite3_column_text(raw, 0);
  return text ? reinterpret_cast<const char*>(text) : "NULL";
}

// Another process that reads the database on request, with a connection of its own each time,
// as the sqlite3 tool does beside the running application. Forked before the test opens
// anything, so it shares none of the engine's state.
class OtherProcessReader {
 public:
  explicit OtherProcessReader(std::filesystem::path file) {
    if (::pipe(requests_) != 0 || ::pipe(answers_) != 0) return;
    child_ = ::fork();
    if (child_ != 0) {
      closeEnd(requests_[0]);
      closeEnd(answers_[1]);
      return;
    }
    closeEnd(requests_[1]);
    closeEnd(answers_[0]);
    char request = 0;
    while (::read(requests_[0], &request, 1) == 1) {
      const auto text = readWriting(file);
      const auto length = static_cast<std::uint32_t>(text.size());
      if (::write(answers_[1], &length, sizeof length) != sizeof length ||
          ::write(answers_[1], text.data(), length) != static_cast<ssize_t>(length)) {
        break;
      }
    }
    ::_exit(0);
  }
  ~OtherProcessReader() {
    for (int* fd : {&requests_[0], &requests_[1], &answers_[0], &answers_[1]}) closeEnd(*fd);
    if (child_ > 0) ::waitpid(child_, nullptr, 0);  // its requests end: it leaves
  }
  OtherProcessReader(const OtherProcessReader&) = delete;
  OtherProcessReader& operator=(const OtherProcessReader&) = delete;

  std::string rows() {
    std::uint32_t length = 0;
    if (child_ <= 0 || ::write(requests_[1], "r", 1) != 1 ||
        ::read(answers_[0], &length, sizeof length) != sizeof length) {
      return "NO READER";
    }
    std::string text(length, '\0');
    return ::read(answers_[0], text.data(), length) == static_cast<ssize_t>(length) ? text
                                                                                    : "CUT SHORT";
  }

 private:
  static void closeEnd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

  int requests_[2] = {-1, -1};
  int answers_[2] = {-1, -1};
  pid_t child_ = -1;
};

// Opening a database again while its earlier connection is still open (the page's "load" of
// the preloaded database) must leave the engine's locks alone: closing a descriptor of the file
// or of its log drops every lock the process holds on it. Another process then takes the log
// for abandoned, and removes it from under the open connection, with what is written after.
TEST(PrivateDatabaseFiles, OpeningAgainLeavesTheEngineItsLocks) {
  TemporaryFolder folder;
  const auto file = folder.path() / "com.vornik.demo" / "typingtest.db";
  OtherProcessReader reader(file);
  auto earlier = Database::open(file);
  ASSERT_TRUE(earlier) << earlier.error();
  writeARow(**earlier);
  // Files as an older version left them, to be tightened while the connection is open.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    ASSERT_EQ(::chmod((file.string() + suffix).c_str(), 0644), 0) << suffix;
  }
  auto later = Database::open(file);
  ASSERT_TRUE(later) << later.error();
  earlier->reset();
  EXPECT_EQ(reader.rows(), "paper");
  ASSERT_TRUE((*later)->execute("INSERT INTO t VALUES ('second paper')", json::array()));
  EXPECT_EQ(reader.rows(), "paper, second paper");
  for (const char* suffix : {"", "-wal", "-shm"}) {
    EXPECT_EQ(permissionsOf(file.string() + suffix), 0600) << suffix;
  }
}

// A link in place of the folder or of one of its files is neither followed nor used: the start
// fails and says why, and what the link points at keeps its rights.
TEST(PrivateDatabaseFiles, ALinkInPlaceOfTheFolderOrAFileIsRefusedAndWhatItPointsAtUntouched) {
  struct Case {
    const char* linked;  // the name that is a link, inside the configuration folder or ""
    const char* kind;
  };
  const Case cases[] = {
      {"", "folder"},
      {"typingtest.db", "file"},
      {"typingtest.db-wal", "journal file"},
      {"typingtest.db-shm", "journal file"},
  };
  for (const auto& [linked, kind] : cases) {
    SCOPED_TRACE(linked);
    TemporaryFolder folder;
    const auto elsewhere = folder.path() / "elsewhere";
    const auto configDir = folder.path() / "config" / "com.vornik.demo";
    std::filesystem::create_directories(elsewhere);
    std::filesystem::create_directories(configDir.parent_path());
    std::ofstream(elsewhere / "target").close();
    ASSERT_EQ(::chmod(elsewhere.c_str(), 0755), 0);
    ASSERT_EQ(::chmod((elsewhere / "target").c_str(), 0644), 0);
    std::filesystem::path link = configDir;
    if (std::string(linked).empty()) {
      std::filesystem::create_directory_symlink(elsewhere, configDir);
    } else {
      ASSERT_EQ(::mkdir(configDir.c_str(), 0700), 0);
      link = configDir / linked;
      std::filesystem::create_symlink(elsewhere / "target", link);
    }

    FakeServiceHost host(configDir);
    auto service = makeSqlService();
    auto started = service->setup({{"preload", {"sqlite:typingtest.db"}}}, host);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), "the database " + std::string(kind) + " " + link.string() +
                                   " is a symbolic link; databases are kept only in a folder "
                                   "and files of their own, never behind a link");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(permissionsOf(elsewhere), 0755);
    EXPECT_EQ(permissionsOf(elsewhere / "target"), 0644);
    EXPECT_EQ(std::filesystem::file_size(elsewhere / "target"), 0U);
    EXPECT_FALSE(std::filesystem::exists(elsewhere / "typingtest.db"));
  }
}

}  // namespace
}  // namespace vornik::services::sql

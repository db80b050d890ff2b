// The databases' folder and files are their owner's alone: a new installation, an older one
// with files everyone could read, and links put in their place. Real files through the real
// engine.
#include <gtest/gtest.h>
#include <sys/stat.h>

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

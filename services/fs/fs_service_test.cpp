/*
 * Tests the fs service and the resources service built over one shared scope and handle table,
 * sending each command through callCommand as the page would. A path must be admitted into the
 * scope before write_file or open accepts it. open answers a handle number that later write calls
 * and the resources service's close take, either as a rid header holding its JSON text or as a rid
 * argument. The tests show that writes through a handle leave the file unchanged until close
 * replaces it, that a full table refuses opens, and that pageLoaded for a window drops only that
 * window's handles.
 */
#include "services/fs/fs_service.h"

#include <gtest/gtest.h>

#include "shell/testing/call_command.h"
#include "shell/testing/temporary_folder.h"
#include "shell/text.h"

namespace vornik::services::fs {
namespace {

namespace stdfs = std::filesystem;
using shell::CommandRequest;
using shell::Json;
using shell::testing::readText;
using shell::testing::TemporaryFolder;

class FsServiceTest : public ::testing::Test {
 protected:
  shell::CommandOutcome call(const std::string& command, CommandRequest request) {
    return shell::testing::callCommand(*service, command, std::move(request));
  }

  // Builds a write_file request with the content as the raw body and the path percent-encoded in a
  // header. The options header defaults to "undefined", and std::nullopt leaves it out entirely.
  CommandRequest writeFile(const stdfs::path& path, const std::string& content,
                           std::optional<std::string> options = "undefined") {
    CommandRequest request;
    request.body = shell::Bytes(content.begin(), content.end());
    request.headers["path"] = shell::percentEncode(path.string());
    if (options) request.headers["options"] = *options;
    return request;
  }

  shell::CommandOutcome close(Json rid) {
    CommandRequest request;
    request.args = {{"rid", std::move(rid)}};
    return shell::testing::callCommand(*resources, "close", std::move(request));
  }

  // Opens a handle as the page of `window` does and answers its number.
  Json openHandle(const stdfs::path& path, Json options, const std::string& window = "main") {
    CommandRequest open;
    open.windowLabel = window;
    open.args = {{"path", path.string()}, {"options", std::move(options)}};
    const auto opened = call("open", open);
    EXPECT_TRUE(opened) << opened.error();
    // A failed open is already recorded by EXPECT_TRUE. The empty Json lets the test run on so its
    // own checks fail.
    return opened ? std::get<Json>(opened.value()) : Json();
  }

  CommandRequest rawWrite(const Json& rid, const std::string& content) {
    CommandRequest raw;
    raw.body = shell::Bytes(content.begin(), content.end());
    // The handle travels as its JSON text, so a handle 5 becomes the header "5".
    raw.headers["rid"] = rid.dump();
    return raw;
  }

  TemporaryFolder folder;
  std::shared_ptr<FsScope> scope = std::make_shared<FsScope>();
  std::shared_ptr<FileHandles> handles = std::make_shared<FileHandles>();
  // Members initialise in declaration order, so scope and handles exist before either service
  // takes them. Both services share the one handles object, which lets a handle opened through
  // service be closed through resources.
  std::unique_ptr<shell::HostService> service = makeFsService(scope, handles);
  std::unique_ptr<shell::HostService> resources = makeResourceService(handles);
};

TEST_F(FsServiceTest, WritesTheRawBodyToAnAdmittedPathGivenPercentEncoded) {
  const auto path = folder / "001_डेमो Candidate.pdf";
  scope->admit(path.string());
  // An absent, empty, "null" or "undefined" options header must each write the file the same way.
  for (const auto& options :
       {std::optional<std::string>(), std::optional<std::string>(""),
        std::optional<std::string>("null"), std::optional<std::string>("undefined")}) {
    // The explicit length 14 keeps the embedded NUL and 0xff bytes: 11 characters of "%PDF bytes
    // ", then \x00, \xff and a space. Appending the options text gives each pass different
    // content, so readText proves that this pass did the write.
    const std::string content =
        std::string("%PDF bytes \x00\xff ", 14) + options.value_or("(none)");
    const auto answer = call("write_file", writeFile(path, content, options));
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(std::get<Json>(answer.value()), Json(nullptr));
    EXPECT_EQ(readText(path), content);
  }
}

TEST_F(FsServiceTest, RefusesAPathNeverAdmittedAndWritesNothing) {
  const auto path = folder / "sheet.pdf";
  const auto answer = call("write_file", writeFile(path, "pdf"));
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "forbidden path: " + path.string());
  EXPECT_FALSE(stdfs::exists(path));
}

TEST_F(FsServiceTest, RefusesAWriteWithoutPathOrBody) {
  CommandRequest noPath;
  noPath.body = shell::Bytes{1};
  EXPECT_EQ(call("write_file", noPath).error(), "missing the path header of the file to write");

  const auto path = folder / "sheet.pdf";
  scope->admit(path.string());
  auto noBody = writeFile(path, "");
  // writeFile sets an empty body, and reset turns it into no body at all, which is the case this
  // error covers.
  noBody.body.reset();
  EXPECT_EQ(call("write_file", noBody).error(),
            "missing the bytes to write: send them as the request body");
}

TEST_F(FsServiceTest, WritesThroughAHandleThatReplacesTheFileWhenClosed) {
  const auto path = folder / "sheet.pdf";
  shell::testing::writeText(path, "the earlier sheet");
  scope->admit(path.string());
  // Opening with truncate does not touch the file yet: the earlier content stays until the handle
  // is closed.
  const auto rid = openHandle(path, {{"write", true}, {"create", true}, {"truncate", true}});
  ASSERT_TRUE(rid.is_number_unsigned());
  EXPECT_EQ(readText(path), "the earlier sheet");

  const auto first = call("write", rawWrite(rid, "abc"));
  ASSERT_TRUE(first) << first.error();
  // write answers the number of bytes it took. The raw "abc" gives 3, and the JSON data [100, 101]
  // is the bytes 'd' and 'e', giving 2, so the closed file reads "abcde".
  EXPECT_EQ(std::get<Json>(first.value()), Json(3));
  CommandRequest json;
  json.args = {{"rid", rid}, {"data", {100, 101}}};
  const auto second = call("write", json);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(std::get<Json>(second.value()), Json(2));
  EXPECT_EQ(readText(path), "the earlier sheet");

  const auto closed = close(rid);
  ASSERT_TRUE(closed) << closed.error();
  EXPECT_EQ(std::get<Json>(closed.value()), Json(nullptr));
  EXPECT_EQ(readText(path), "abcde");
  // Once closed, the number is refused by both write and close with the same error.
  EXPECT_EQ(call("write", rawWrite(rid, "x")).error(), "invalid file handle: " + rid.dump());
  EXPECT_EQ(close(rid).error(), "invalid file handle: " + rid.dump());
}

TEST_F(FsServiceTest, RefusesHandlesItCannotRead) {
  const struct {
    Json rid;
    std::string error;
  } cases[] = {
      {999, "invalid file handle: 999"},
      {"7x", "invalid file handle: 7x"},
      {-1, "invalid file handle: expected a whole number"},
      {Json::array({Json::array({1})}), "invalid file handle: expected a whole number"},
      {nullptr, "invalid file handle: expected a whole number"},
  };
  // A number never handed out (999) and the string "7x" are named in the error as given. A
  // negative number, a nested array and null all get "expected a whole number".
  for (const auto& entry : cases) {
    CommandRequest write;
    write.args = {{"rid", entry.rid}, {"data", {1}}};
    EXPECT_EQ(call("write", write).error(), entry.error) << entry.rid;
    EXPECT_EQ(close(entry.rid).error(), entry.error) << entry.rid;
  }
  // A body with neither a rid header nor a rid argument.
  CommandRequest none;
  none.body = shell::Bytes{1};
  EXPECT_EQ(call("write", none).error(), "missing the file handle");
}

TEST_F(FsServiceTest, ANewPageDropsTheHandlesItsWindowLeftOpen) {
  const auto path = folder / "sheet.pdf";
  shell::testing::writeText(path, "the earlier sheet");
  scope->admit(path.string());
  std::vector<Json> mine;
  // This opens kLimit - 1 handles for "main", and the one for "other" brings the shared table to
  // kLimit, so the next open from "main" fails.
  for (std::size_t i = 1; i < FileHandles::kLimit; ++i) {
    mine.push_back(openHandle(path, {{"write", true}, {"truncate", true}}));
  }
  const auto other = openHandle(path, {{"write", true}, {"truncate", true}}, "other");
  // One handle holds unfinished content, so the last check shows that dropping it discards the
  // content rather than replacing the file.
  ASSERT_TRUE(call("write", rawWrite(mine.front(), "unfinished")));
  // The table is full until the page goes.
  CommandRequest open;
  open.windowLabel = "main";
  open.args = {{"path", path.string()}, {"options", {{"write", true}}}};
  EXPECT_EQ(call("open", open).error(),
            "failed to open file at path: " + path.string() + " with error: too many open files");

  // After the page of "main" loads again, its handles are gone. The handle of "other" still
  // writes, and the room that was freed lets "main" open once more.
  service->pageLoaded("main");
  EXPECT_EQ(call("write", rawWrite(mine.front(), "x")).error(),
            "invalid file handle: " + mine.front().dump());
  EXPECT_TRUE(call("write", rawWrite(other, "x")));
  EXPECT_TRUE(call("open", open));
  EXPECT_EQ(readText(path), "the earlier sheet");
}

TEST_F(FsServiceTest, OpenUsesTheSameScope) {
  CommandRequest open;
  open.args = {{"path", (folder / "x.pdf").string()}, {"options", {{"write", true}}}};
  // Without admit, open refuses the path with the same error that write_file gives.
  EXPECT_EQ(call("open", open).error(), "forbidden path: " + (folder / "x.pdf").string());
}

TEST_F(FsServiceTest, AnswersUngrantedFileCommandsAsNotSupported) {
  CommandRequest request;
  // read_file is refused as unsupported whatever the path.
  request.args = {{"path", "/etc/passwd"}};
  EXPECT_EQ(call("read_file", request).error(),
            "the file command read_file is not supported by this application");
}

}  // namespace
}  // namespace vornik::services::fs

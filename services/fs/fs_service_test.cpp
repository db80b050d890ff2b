#include "services/fs/fs_service.h"

#include <gtest/gtest.h>

#include "services/fs/test_folder.h"
#include "shell/testing/call_command.h"
#include "shell/text.h"

namespace vornik::services::fs {
namespace {

namespace stdfs = std::filesystem;
using shell::CommandRequest;
using shell::Json;
using testing::readText;
using testing::TestFolder;

class FsServiceTest : public ::testing::Test {
 protected:
  shell::CommandOutcome call(const std::string& command, CommandRequest request) {
    return shell::testing::callCommand(*service, command, std::move(request));
  }

  CommandRequest writeFile(const stdfs::path& path, const std::string& content,
                           std::optional<std::string> options = "undefined") {
    CommandRequest request;
    request.body = shell::Bytes(content.begin(), content.end());
    request.headers["path"] = shell::percentEncode(path.string());
    if (options) request.headers["options"] = *options;
    return request;
  }

  TestFolder folder;
  std::shared_ptr<FsScope> scope = std::make_shared<FsScope>();
  std::unique_ptr<shell::HostService> service = makeFsService(scope);
};

TEST_F(FsServiceTest, WritesTheRawBodyToAnAdmittedPathGivenPercentEncoded) {
  const auto path = folder / "001_डेमो Candidate.pdf";
  scope->admit(path.string());
  for (const auto& options :
       {std::optional<std::string>(), std::optional<std::string>(""),
        std::optional<std::string>("null"), std::optional<std::string>("undefined")}) {
    const std::string content = "%PDF bytes \x00\xff " + options.value_or("(none)");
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
  noBody.body.reset();
  EXPECT_EQ(call("write_file", noBody).error(),
            "missing the bytes to write: send them as the request body");
}

TEST_F(FsServiceTest, OpensAnAdmittedFileAndWritesThroughItsHandle) {
  const auto path = folder / "sheet.pdf";
  scope->admit(path.string());
  CommandRequest open;
  open.args = {{"path", path.string()},
               {"options", {{"write", true}, {"create", true}, {"truncate", true}}}};
  const auto opened = call("open", open);
  ASSERT_TRUE(opened) << opened.error();
  const auto rid = std::get<Json>(opened.value());
  ASSERT_TRUE(rid.is_number_unsigned());

  CommandRequest raw;
  raw.body = shell::Bytes{'a', 'b', 'c'};
  raw.headers["rid"] = rid.dump();
  const auto first = call("write", raw);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(std::get<Json>(first.value()), Json(3));
  CommandRequest json;
  json.args = {{"rid", rid}, {"data", {100, 101}}};
  const auto second = call("write", json);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(std::get<Json>(second.value()), Json(2));
  EXPECT_EQ(readText(path), "abcde");

  raw.headers["rid"] = "999";
  EXPECT_EQ(call("write", raw).error(), "invalid file handle: 999");
}

TEST_F(FsServiceTest, OpenUsesTheSameScope) {
  CommandRequest open;
  open.args = {{"path", (folder / "x.pdf").string()}, {"options", {{"write", true}}}};
  EXPECT_EQ(call("open", open).error(), "forbidden path: " + (folder / "x.pdf").string());
}

TEST_F(FsServiceTest, AnswersUngrantedFileCommandsAsNotSupported) {
  CommandRequest request;
  request.args = {{"path", "/etc/passwd"}};
  EXPECT_EQ(call("read_file", request).error(),
            "the file command read_file is not supported by this application");
}

}  // namespace
}  // namespace vornik::services::fs

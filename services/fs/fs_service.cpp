/*
 * Builds two host services over one shared FileHandles table. "fs" runs write_file, open and
 * write, and answers a fixed list of other file commands with a refusal. "resources" runs close.
 * Every path is passed through FsScope::check before the disk is touched. A handle lives from
 * open, through write, to close, which takes it out of the table. A newly loaded page drops its
 * window's handles unclosed, and exit empties the whole table.
 */
#include "services/fs/fs_service.h"

#include <array>
#include <string_view>

#include "services/fs/file_access.h"
#include "services/fs/file_handles.h"
#include "services/fs/file_options.h"
#include "shell/command.h"
#include "shell/text.h"

namespace vornik::services::fs {

namespace {

using shell::CommandAnswer;
using shell::CommandRequest;
using shell::Json;
using shell::Reply;

// The file commands of the service that no grant reaches; each answers that it is not offered.
constexpr std::array kUnsupported = {"create",
                                     "read",
                                     "seek",
                                     "stat",
                                     "lstat",
                                     "fstat",
                                     "size",
                                     "mkdir",
                                     "remove",
                                     "rename",
                                     "exists",
                                     "read_dir",
                                     "truncate",
                                     "ftruncate",
                                     "copy_file",
                                     "read_file",
                                     "read_text_file",
                                     "write_text_file",
                                     "read_text_file_lines",
                                     "read_text_file_lines_next",
                                     "start_accessing_security_scoped_resource",
                                     "stop_accessing_security_scoped_resource"};

// The header value is returned as a copy.
std::optional<std::string> header(const CommandRequest& request, const std::string& name) {
  const auto found = request.headers.find(name);
  if (found == request.headers.end()) return std::nullopt;
  return found->second;
}

// The bytes of a write: the raw request body, or a `data` list of byte values in JSON.
Result<shell::Bytes> bytesOf(const CommandRequest& request) {
  // A body wins over a data argument, even when both are sent.
  if (request.body) return *request.body;
  const auto& data =
      request.args.is_object() && request.args.contains("data") ? request.args["data"] : Json();
  if (!data.is_array()) return fail("missing the bytes to write: send them as the request body");
  shell::Bytes bytes;
  bytes.reserve(data.size());
  for (const auto& value : data) {
    // Each value is checked before narrowing. For example, [0,255] is accepted, while -1, 256, 1.5
    // or "1" fail the whole write.
    if (!value.is_number_integer() || value.get<std::int64_t>() < 0 ||
        value.get<std::int64_t>() > 255) {
      return fail("invalid bytes to write: every value must be a whole number from 0 to 255");
    }
    bytes.push_back(static_cast<std::uint8_t>(value.get<unsigned>()));
  }
  return bytes;
}

class FsService final : public shell::HostService {
 public:
  FsService(std::shared_ptr<FsScope> scope, std::shared_ptr<FileHandles> handles)
      : HostService("fs"), scope_(std::move(scope)), handles_(std::move(handles)) {
    addCommand("write_file",
               [this](CommandRequest request, Reply reply) { reply(writeFile(request)); });
    addCommand("open", [this](CommandRequest request, Reply reply) { reply(open(request)); });
    addCommand("write", [this](CommandRequest request, Reply reply) { reply(write(request)); });
    // Each name is copied into a string that the handler captures for its own message.
    for (const std::string name : kUnsupported) {
      addCommand(name, [name](CommandRequest, Reply reply) {
        reply(fail("the file command " + name + " is not supported by this application"));
      });
    }
  }

  // A new page starts with no files open: what the page before it left open is dropped.
  void pageLoaded(std::string_view window) override { handles_->releaseWindow(window); }

  void exit() override { handles_->closeAll(); }

 private:
  shell::CommandOutcome writeFile(const CommandRequest& request) {
    const auto path = header(request, "path");
    if (!path) return fail("missing the path header of the file to write");
    // The scope check and its refusal message both see the decoded path. The options header is
    // parsed first, so bad options are reported even for a forbidden path.
    const auto decoded = shell::percentDecode(*path);
    VORNIK_TRY(const auto options, parseWriteOptionsHeader(header(request, "options")));
    VORNIK_TRY(const auto scoped, scope_->check(decoded));
    VORNIK_TRY(const auto bytes, bytesOf(request));
    VORNIK_TRY_VOID(writeWholeFile(scoped, bytes, options));
    return CommandAnswer(Json(nullptr));
  }

  shell::CommandOutcome open(const CommandRequest& request) {
    const auto& args = request.args;
    if (!args.is_object() || !args.contains("path") || !args["path"].is_string()) {
      return fail("missing the path of the file to open");
    }
    const auto path = args["path"].get<std::string>();
    // A missing options record becomes null, which parses to read-only.
    VORNIK_TRY(const auto options,
               parseOpenOptions(args.contains("options") ? args["options"] : Json()));
    VORNIK_TRY(const auto scoped, scope_->check(path));
    VORNIK_TRY(auto file, openFile(scoped, options));
    const auto id = handles_->add(request.windowLabel, std::move(file));
    // When the table is full, add has already dropped the file, which stays unclosed.
    if (!id) return openFailure(path, "too many open files");
    return CommandAnswer(Json(*id));
  }

  shell::CommandOutcome write(const CommandRequest& request) {
    VORNIK_TRY(const auto id, handleOf(request));
    // The shared copy keeps the file alive through the write, even if a close takes it out of the
    // table meanwhile.
    const auto file = handles_->find(id);
    if (!file) return fail("invalid file handle: " + std::to_string(id));
    // The handle is looked up before the bytes are read, so an unknown handle is reported first.
    VORNIK_TRY(const auto bytes, bytesOf(request));
    VORNIK_TRY(const auto written, file->write(bytes));
    return CommandAnswer(Json(written));
  }

  std::shared_ptr<FsScope> scope_;
  std::shared_ptr<FileHandles> handles_;
};

// The resource service's "close" ends a file handle: a handle that writes puts its content
// in place of the target now.
class ResourceService final : public shell::HostService {
 public:
  explicit ResourceService(std::shared_ptr<FileHandles> handles)
      : HostService("resources"), handles_(std::move(handles)) {
    addCommand("close", [this](CommandRequest request, Reply reply) { reply(close(request)); });
  }

 private:
  shell::CommandOutcome close(const CommandRequest& request) {
    VORNIK_TRY(const auto id, handleOf(request));
    // Taking the handle out first makes a second close of the same number fail as an invalid
    // handle. If close then fails, the handle is still gone.
    const auto file = handles_->take(id);
    if (!file) return fail("invalid file handle: " + std::to_string(id));
    VORNIK_TRY_VOID(file->close());
    return CommandAnswer(Json(nullptr));
  }

  std::shared_ptr<FileHandles> handles_;
};

}  // namespace

std::unique_ptr<shell::HostService> makeFsService(std::shared_ptr<FsScope> scope,
                                                  std::shared_ptr<FileHandles> handles) {
  return std::make_unique<FsService>(std::move(scope), std::move(handles));
}

std::unique_ptr<shell::HostService> makeResourceService(std::shared_ptr<FileHandles> handles) {
  return std::make_unique<ResourceService>(std::move(handles));
}

}  // namespace vornik::services::fs

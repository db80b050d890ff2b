#include "services/fs/fs_service.h"

namespace vornik::services::fs {

namespace {

class FsService final : public shell::HostService {
 public:
  FsService() : HostService("fs") {}
};

}  // namespace

std::unique_ptr<shell::HostService> makeFsService(std::shared_ptr<fs::FsScope> scope) {
  (void)scope;
  return std::make_unique<FsService>();
}

}  // namespace vornik::services::fs

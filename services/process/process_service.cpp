#include "services/process/process_service.h"

namespace vornik::services::process {

namespace {

class ProcessService final : public shell::HostService {
 public:
  ProcessService() : HostService("process") {}
};

}  // namespace

std::unique_ptr<shell::HostService> makeProcessService() {
  return std::make_unique<ProcessService>();
}

}  // namespace vornik::services::process

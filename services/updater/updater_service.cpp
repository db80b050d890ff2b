#include "services/updater/updater_service.h"

namespace vornik::services::updater {

namespace {

class UpdaterService final : public shell::HostService {
 public:
  UpdaterService() : HostService("updater") {}
};

}  // namespace

std::unique_ptr<shell::HostService> makeUpdaterService() {
  return std::make_unique<UpdaterService>();
}

}  // namespace vornik::services::updater

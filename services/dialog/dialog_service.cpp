#include "services/dialog/dialog_service.h"

namespace vornik::services::dialog {

namespace {

class DialogService final : public shell::HostService {
 public:
  DialogService() : HostService("dialog") {}
};

}  // namespace

std::unique_ptr<shell::HostService> makeDialogService(std::shared_ptr<fs::FsScope> scope) {
  (void)scope;
  return std::make_unique<DialogService>();
}

}  // namespace vornik::services::dialog

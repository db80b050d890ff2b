#include "services/opener/opener_service.h"

namespace vornik::services::opener {

namespace {

class OpenerService final : public shell::HostService {
 public:
  OpenerService() : HostService("opener") {}
};

}  // namespace

std::unique_ptr<shell::HostService> makeOpenerService() {
  return std::make_unique<OpenerService>();
}

}  // namespace vornik::services::opener

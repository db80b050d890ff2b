#include "services/sql/sql_service.h"

namespace vornik::services::sql {

namespace {

class SqlService final : public shell::HostService {
 public:
  SqlService() : HostService("sql") {}
};

}  // namespace

std::unique_ptr<shell::HostService> makeSqlService() { return std::make_unique<SqlService>(); }

}  // namespace vornik::services::sql

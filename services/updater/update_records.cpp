/*
 * Keeps the records of the last check by rid behind one mutex and hands out exclusive claims.
 * claim() puts the record's address in claimed_. The RecordClaim it returns holds a shared_ptr to
 * the record and takes the address out in its destructor, so replace() can drop a record while a
 * command still uses it.
 */
#include "services/updater/update_records.h"

#include <string>
#include <utility>

namespace vornik::services::updater {

RecordClaim::RecordClaim(UpdateRecords* owner, std::shared_ptr<UpdateRecord> record)
    : owner_(owner), record_(std::move(record)) {}

RecordClaim::RecordClaim(RecordClaim&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), record_(std::move(other.record_)) {}

RecordClaim::~RecordClaim() {
  // Release uses the record's address, which stays valid because record_ keeps the record alive.
  if (owner_) owner_->release(*record_);
}

std::uint32_t UpdateRecords::replace(std::unique_ptr<UpdateRecord> record) {
  std::lock_guard lock(mutex_);
  // Only the map's references are dropped here. A claimed record lives on through its claim, and
  // its address stays in claimed_ until that claim ends.
  records_.clear();
  if (!record) return 0;
  // rids start at 1 and never repeat, so 0 can mean "none", and a rid from an older check never
  // names a newer record.
  const auto rid = nextRid_++;
  records_.emplace(rid, std::move(record));
  return rid;
}

Result<RecordClaim> UpdateRecords::claim(std::uint32_t rid) {
  std::lock_guard lock(mutex_);
  const auto found = records_.find(rid);
  if (found == records_.end()) return fail("no update with rid " + std::to_string(rid));
  // The insert fails when the address is already present, meaning another command holds the
  // record.
  if (!claimed_.insert(found->second.get()).second) {
    return fail("the update with rid " + std::to_string(rid) +
                " is already being downloaded or installed");
  }
  return RecordClaim(this, found->second);
}

void UpdateRecords::release(const UpdateRecord& record) {
  std::lock_guard lock(mutex_);
  claimed_.erase(&record);
}

}  // namespace vornik::services::updater

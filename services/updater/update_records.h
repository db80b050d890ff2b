#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "services/updater/package_download.h"
#include "services/updater/release.h"
#include "shell/result.h"

namespace vornik::services::updater {

// One update a check returned, kept for the download and installation that may follow.
struct UpdateRecord {
  Release release;  // its rawJson went to the page with the check's answer
  PlatformEntry entry;
  // The verified download, once there is one; touched only by the holder of a claim.
  std::optional<DownloadedPackage> package;
};

class UpdateRecords;

// The right to download or install one record, held by one command at a time: a second
// download or installation of the record cannot change or free its package meanwhile.
class RecordClaim {
 public:
  RecordClaim(RecordClaim&& other) noexcept;
  RecordClaim& operator=(RecordClaim&&) = delete;
  ~RecordClaim();

  UpdateRecord& record() const { return *record_; }

 private:
  friend class UpdateRecords;
  RecordClaim(UpdateRecords* owner, std::shared_ptr<UpdateRecord> record);

  UpdateRecords* owner_;
  std::shared_ptr<UpdateRecord> record_;
};

// The records of the last check, by rid.
class UpdateRecords {
 public:
  // Releases every record an earlier check returned (a claimed one lives on until its command
  // ends) and keeps `record`, when given; answers its rid (0 for none).
  std::uint32_t replace(std::unique_ptr<UpdateRecord> record);
  // The record `rid` names, for one command; fails while another command holds it.
  Result<RecordClaim> claim(std::uint32_t rid);

 private:
  friend class RecordClaim;
  void release(const UpdateRecord& record);

  std::mutex mutex_;
  std::map<std::uint32_t, std::shared_ptr<UpdateRecord>> records_;
  std::set<const UpdateRecord*> claimed_;
  std::uint32_t nextRid_ = 1;
};

}  // namespace vornik::services::updater

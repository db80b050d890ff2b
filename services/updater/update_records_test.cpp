#include "services/updater/update_records.h"

#include <gtest/gtest.h>

namespace vornik::services::updater {
namespace {

std::unique_ptr<UpdateRecord> recordOf(const std::string& version) {
  auto record = std::make_unique<UpdateRecord>();
  record->release.versionText = version;
  return record;
}

TEST(UpdateRecords, OneCommandAtATimeHoldsARecord) {
  UpdateRecords records;
  const auto rid = records.replace(recordOf("0.3.0"));
  {
    auto first = records.claim(rid);
    ASSERT_TRUE(first) << first.error();
    // A second download or installation of the same update while the first runs.
    EXPECT_EQ(records.claim(rid).error(), "the update with rid " + std::to_string(rid) +
                                              " is already being downloaded or installed");
  }
  EXPECT_TRUE(records.claim(rid));  // free again once the first has ended
}

TEST(UpdateRecords, ANewCheckReleasesEarlierRecordsButNotOneInUse) {
  UpdateRecords records;
  const auto old = records.replace(recordOf("0.3.0"));
  auto claim = records.claim(old);
  ASSERT_TRUE(claim);
  const auto fresh = records.replace(recordOf("0.3.1"));
  EXPECT_NE(fresh, old);
  EXPECT_EQ(records.claim(old).error(), "no update with rid " + std::to_string(old));
  // The running command keeps its record whole.
  EXPECT_EQ(claim->record().release.versionText, "0.3.0");
  EXPECT_TRUE(records.claim(fresh));
  EXPECT_EQ(records.replace(nullptr), 0u);
  EXPECT_FALSE(records.claim(fresh));
}

}  // namespace
}  // namespace vornik::services::updater

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "fixture.hpp"
#include "velmora/snapshot-service/retention.hpp"
#include "velmora/util-io/testing/log_capture.hpp"

namespace velmora::snapshot_service {
namespace {

namespace fs = std::filesystem;

using testing::kNode;
using testing::kOther;
using testing::SnapshotFixture;

// 2024-06-30T00:00:00 UTC; the pre_rollback cut-off is then 2024-05-31T00:00:00.
constexpr std::int64_t kNow = 1719705600;

std::string at_minute(int n) {
  return fmt::format("2024-06-{:02}T{:02}:{:02}:00", 1 + n / 1440, n / 60 % 24, n % 60);
}

TEST(Retention, keeps_48_automatic_drops_old_pre_rollback_and_spares_manual_foreign_and_other_documents) {
  SnapshotFixture f;
  std::vector<SnapshotEntry> history;
  for (int i = 0; i < 52; ++i) {  // ids and times ascending with i
    history.push_back(SnapshotFixture::entry(SnapshotFixture::id_of(f.own, 100 + i), kNode, at_minute(100 + i),
                                             SnapshotKind::automatic));
  }
  // Oldest of all, but another installation's: its files are its own to prune.
  history.push_back(SnapshotFixture::entry(SnapshotFixture::id_of(f.foreign, 1), kNode, at_minute(1),
                                           SnapshotKind::automatic));
  history.push_back(SnapshotFixture::entry(SnapshotFixture::id_of(f.own, 2), kNode, "2024-01-01T00:00:00",
                                           SnapshotKind::manual));
  history.push_back(SnapshotFixture::entry(SnapshotFixture::id_of(f.own, 3), kNode, "2024-05-30T23:59:59",
                                           SnapshotKind::pre_rollback));
  history.push_back(SnapshotFixture::entry(SnapshotFixture::id_of(f.own, 4), kNode, "2024-05-31T00:00:00",
                                           SnapshotKind::pre_rollback));
  auto hostile = SnapshotFixture::entry(SnapshotFixture::id_of(f.own, 5), kNode, "2024-01-01T00:00:00",
                                        SnapshotKind::pre_rollback);
  hostile.file_path = "../../x";
  history.push_back(hostile);
  for (int i = 0; i < 60; ++i) {
    history.push_back(SnapshotFixture::entry(SnapshotFixture::id_of(f.own, 300 + i), kOther, at_minute(i),
                                             SnapshotKind::automatic));
  }
  f.lay_down(history);

  util_io::testing::LogCapture logs;
  auto pruned = apply_snapshot_retention(f.root, kNode, kNow);
  EXPECT_EQ(logs.count(util_io::LogLevel::warn, "snapshot_service"), 1u);  // the hostile entry
  ASSERT_TRUE(pruned) << pruned.error().message();
  // The four oldest own automatic snapshots and the pre_rollback one before the cut-off.
  EXPECT_EQ(*pruned, 5u);
  std::vector<std::string> expected_gone = {SnapshotFixture::id_of(f.own, 3)};
  for (int i = 0; i < 4; ++i) expected_gone.push_back(SnapshotFixture::id_of(f.own, 100 + i));
  const std::vector<SnapshotEntry> left = load_snapshot_manifest(f.folder);
  for (const std::string& id : expected_gone) {
    EXPECT_EQ(find_snapshot_entry(left, id), nullptr) << id;
  }
  for (const SnapshotEntry& e : history) {
    const bool gone = std::find(expected_gone.begin(), expected_gone.end(), e.id) != expected_gone.end();
    EXPECT_EQ(find_snapshot_entry(left, e.id) == nullptr, gone) << e.id;
    if (is_plain_file_name(e.file_path)) {
      EXPECT_EQ(fs::exists(f.folder / e.file_path), !gone) << e.id;
    }
  }
  EXPECT_EQ(*apply_snapshot_retention(f.root, kNode, kNow), 0u);  // nothing more to do, nothing written
  EXPECT_EQ(list_node_snapshots(f.root, kOther).size(), 60u);
}

// The clock was set back (or was ahead when the older snapshots were taken): the snapshots
// taken now sort below 48 stamped later, and must not be pruned as the oldest.
TEST(Retention, snapshots_stamped_after_the_clock_do_not_push_out_the_ones_taken_now) {
  SnapshotFixture f;
  std::vector<SnapshotEntry> history;
  for (int i = 0; i < 48; ++i) {
    history.push_back(SnapshotFixture::entry(SnapshotFixture::id_of(f.own, 500 + i),
                                             kNode, fmt::format("2031-01-01T00:{:02}:00", i), SnapshotKind::automatic));
  }
  for (int i = 0; i < 3; ++i) {  // taken under the present clock, kNow
    history.push_back(SnapshotFixture::entry(SnapshotFixture::id_of(f.own, 100 + i), kNode, at_minute(100 + i),
                                             SnapshotKind::automatic));
  }
  f.lay_down(history);
  EXPECT_EQ(*apply_snapshot_retention(f.root, kNode, kNow), 0u);
  EXPECT_EQ(list_node_snapshots(f.root, kNode).size(), 51u);
  // Among the ones stamped before the clock, the 48 newest still remain.
  for (int i = 3; i < 50; ++i) {
    history.push_back(SnapshotFixture::entry(SnapshotFixture::id_of(f.own, 100 + i), kNode, at_minute(100 + i),
                                             SnapshotKind::automatic));
  }
  f.lay_down(history);
  EXPECT_EQ(*apply_snapshot_retention(f.root, kNode, kNow), 2u);
  EXPECT_EQ(find_snapshot_entry(load_snapshot_manifest(f.folder), SnapshotFixture::id_of(f.own, 101)), nullptr);
  EXPECT_NE(find_snapshot_entry(load_snapshot_manifest(f.folder), SnapshotFixture::id_of(f.own, 102)), nullptr);
  EXPECT_EQ(list_node_snapshots(f.root, kNode).size(), 96u);
}

TEST(Retention, the_newest_snapshot_is_kept_whatever_its_kind_and_age) {
  SnapshotFixture f;
  f.lay_down({SnapshotFixture::entry(SnapshotFixture::id_of(f.own, 1), kNode, "2020-01-01T00:00:00",
                                     SnapshotKind::pre_rollback),
              SnapshotFixture::entry(SnapshotFixture::id_of(f.own, 2), kNode, "2019-01-01T00:00:00",
                                     SnapshotKind::pre_rollback)});
  EXPECT_EQ(*apply_snapshot_retention(f.root, kNode, kNow), 1u);
  EXPECT_EQ(f.ids_of_node(kNode), std::vector<std::string>{SnapshotFixture::id_of(f.own, 1)});
  EXPECT_EQ(*apply_snapshot_retention(f.root, "no-such-node", kNow), 0u);
  // A clock before 1970 (or within 30 days of it) cuts off nothing.
  EXPECT_EQ(*apply_snapshot_retention(f.root, kNode, 1000), 0u);
}

}  // namespace
}  // namespace velmora::snapshot_service

// An archive must reach the disk before its final name does: its bytes flushed before the rename,
// and the folder flushed after it, or a power cut can leave an empty or partial archive under the
// final name. A power cut cannot be staged in a test, so this one watches the system calls: this
// executable defines fsync and rename itself (the linker binds the libraries' calls, libstdc++'s
// included, to these), records them on the real files and passes them on to the kernel.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "velmora/backup-service/archive.hpp"
#include "velmora/backup-service/backup.hpp"
#include "velmora/backup-service/restore.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace {

struct Call {
  std::string op;  // "fsync" or "rename"
  std::string path;  // the flushed file or folder; the rename's source
  std::string to;    // the rename's target
};

std::atomic<bool> recording{false};
std::mutex calls_mutex;
std::vector<Call> calls;

void record(Call call) {
  if (!recording.load()) return;
  std::lock_guard lock(calls_mutex);
  calls.push_back(std::move(call));
}

std::string fd_path(int fd) {
  char buf[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

extern "C" int fsync(int fd) {
  record({"fsync", fd_path(fd), {}});
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

extern "C" int rename(const char* from, const char* to) noexcept {
  record({"rename", from, to});
  return ::renameat(AT_FDCWD, from, AT_FDCWD, to);
}

namespace velmora::backup_service {
namespace {

namespace fs = std::filesystem;
using util_io::testing::TempDir;
using util_io::testing::write_file;

std::vector<Call> recorded(const std::function<void()>& work) {
  {
    std::lock_guard lock(calls_mutex);
    calls.clear();
  }
  recording = true;
  work();
  recording = false;
  std::lock_guard lock(calls_mutex);
  return calls;
}

std::string text_of(const std::vector<Call>& seen) {
  std::string out;
  for (const Call& c : seen) out += c.op + " " + c.path + (c.to.empty() ? "" : " -> " + c.to) + "\n";
  return out;
}

TEST(FlushOrder, an_archive_is_flushed_before_its_rename_and_its_folder_after) {
  TempDir dir;
  const fs::path root = fs::canonical(dir.path());
  write_file(root / "Novel/a.md", "---\ntitle: A\n---\nFirst words.\n");
  struct Case {
    const char* what;
    fs::path temp, final_path;
    std::function<void()> make;
  };
  const fs::path velm = root / "out/Novel.velm";
  const fs::path backups = root / "backups";
  const Case cases[] = {
      {"project archive", archive_temporary_path(velm), velm,
       [&] { ASSERT_TRUE(export_project_archive(root / "Novel", velm)); }},
      {"backup", backups / ".~backup-2025-03-01T09_30_00.zip", backups / "backup-2025-03-01T09_30_00.zip",
       [&] { ASSERT_TRUE(create_backup(root / "Novel", backups, "Manual", "2025-03-01T09:30:00")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Call> seen = recorded(c.make);
    ASSERT_TRUE(fs::exists(c.final_path));
    std::size_t renamed = seen.size();
    for (std::size_t i = 0; i < seen.size(); ++i) {
      if (seen[i].op == "rename" && seen[i].path == c.temp.string() && seen[i].to == c.final_path.string()) renamed = i;
    }
    ASSERT_LT(renamed, seen.size()) << text_of(seen);
    bool data_flushed = false, folder_flushed = false;
    for (std::size_t i = 0; i < seen.size(); ++i) {
      if (seen[i].op != "fsync") continue;
      if (i < renamed && seen[i].path == c.temp.string()) data_flushed = true;
      if (i > renamed && seen[i].path == c.final_path.parent_path().string()) folder_flushed = true;
    }
    EXPECT_TRUE(data_flushed) << "the archive's bytes are not flushed before its rename:\n" << text_of(seen);
    EXPECT_TRUE(folder_flushed) << "the folder is not flushed after the rename:\n" << text_of(seen);
  }
}

// A restore writes the writer's documents back: each file's bytes reach the disk before the
// restore is reported done, and a file that replaces one already there is flushed before its
// name does, or a power cut could leave the restored documents empty.
TEST(FlushOrder, every_file_a_restore_writes_is_flushed_before_it_takes_its_name) {
  TempDir dir;
  const fs::path root = fs::canonical(dir.path());
  write_file(root / "Novel/a.md", "---\ntitle: A\n---\nFirst words.\n");
  write_file(root / "Novel/Part/b.md", "---\ntitle: B\n---\nSecond words.\n");
  auto backup = create_backup(root / "Novel", root / "backups", "Manual", "2025-03-01T09:30:00");
  ASSERT_TRUE(backup) << backup.error().message();
  const fs::path zip = root / "backups" / backup->filename;
  const fs::path restored = root / "Restored";
  write_file(restored / "a.md", "a version the restore replaces");
  const std::vector<Call> seen = recorded([&] { ASSERT_TRUE(restore_backup(zip, restored)); });
  ASSERT_EQ(util_io::testing::read_file(restored / "a.md"), "---\ntitle: A\n---\nFirst words.\n");
  for (const fs::path& file : {restored / "a.md", restored / "Part/b.md"}) {
    SCOPED_TRACE(file.string());
    // The name the bytes were flushed under: the file's own, or the temporary renamed onto it.
    std::string written = file.string();
    std::size_t renamed = seen.size();
    for (std::size_t i = 0; i < seen.size(); ++i) {
      if (seen[i].op == "rename" && seen[i].to == file.string()) written = seen[i].path, renamed = i;
    }
    bool flushed = false;
    for (std::size_t i = 0; i < std::min(renamed, seen.size()); ++i) {
      if (seen[i].op == "fsync" && seen[i].path == written) flushed = true;
    }
    EXPECT_TRUE(flushed) << "the restored file is not flushed before it takes its name:\n" << text_of(seen);
  }
  // Then the folders that hold the new names.
  std::size_t last_rename = 0;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    if (seen[i].op == "rename") last_rename = i;
  }
  for (const fs::path& folder : {restored, restored / "Part"}) {
    bool flushed = false;
    for (std::size_t i = last_rename; i < seen.size(); ++i) {
      if (seen[i].op == "fsync" && seen[i].path == folder.string()) flushed = true;
    }
    EXPECT_TRUE(flushed) << folder << " is not flushed after the restore's files:\n" << text_of(seen);
  }
}

}  // namespace
}  // namespace velmora::backup_service

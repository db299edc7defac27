/*
 * Tests write_atomic, write_atomic_over and temporary_path_for, mostly in real temporary folders,
 * with file system doubles passed in to observe or disturb single steps. RecordingFileSystem
 * forwards to PosixFileSystem and notes the temporary names, and doubles built on it make a step
 * fail or let an outside writer act at a chosen moment. The tests then compare the target's bytes,
 * the reported path and the folder listing, which shows whether a temporary file stayed behind.
 * The name counter is shared by the whole process, so its value is read from recorded names except
 * where a test starts a fresh process.
 */
#include "velmora/util-io/atomic_write.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "velmora/util-io/content_hash.hpp"
#include "velmora/util-io/file_system.hpp"
#include "velmora/util-io/rename_no_replace.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"
#include "velmora/util-io/utf8.hpp"

namespace velmora::util_io {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::read_file;
using testing::write_file;

// Lists the entries directly inside dir. Directory iteration has no fixed order, so the names are
// sorted for ElementsAre, which compares position by position.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The real calls, with the path of every temporary file it was asked to open.
class RecordingFileSystem : public PosixFileSystem {
 public:
  std::expected<int, std::error_code> open(const fs::path& path) override {
    // Recorded before the call, so the name is known even when opening it fails.
    opened.push_back(path);
    return PosixFileSystem::open(path);
  }
  std::vector<fs::path> opened;
};

// The call that FailingFileSystem lets fail. The rename divides the list: a failure up to and
// including it leaves the old target, while the two folder steps run when the new contents are
// already in place.
enum class Step { open, write, flush, rename, open_dir, fsync_dir };

// The real calls, except that one step fails with EIO. A failing write first writes half of
// what it is given, so a partial temporary file is left as a real failure would leave it.
class FailingFileSystem : public RecordingFileSystem {
 public:
  explicit FailingFileSystem(Step step) : step_(step) {}
  std::expected<int, std::error_code> open(const fs::path& path) override {
    if (step_ == Step::open) {
      // This branch does not reach RecordingFileSystem::open, so the name is recorded here for the
      // test that builds the expected message from it.
      opened.push_back(path);
      return std::unexpected(eio());
    }
    return RecordingFileSystem::open(path);
  }
  std::expected<std::size_t, std::error_code> write(int fd, const char* data,
                                                    std::size_t size) override {
    if (step_ != Step::write) return PosixFileSystem::write(fd, data, size);
    // The first call succeeds with a short count, so the caller comes back for the rest and meets
    // the error then: of 42 bytes, 21 reach the file. The flag is never reset, so one object
    // serves one failing write.
    if (!wrote_half_) {
      wrote_half_ = true;
      return PosixFileSystem::write(fd, data, size / 2);
    }
    return std::unexpected(eio());
  }
  std::error_code flush(int fd) override {
    return step_ == Step::flush ? eio() : PosixFileSystem::flush(fd);
  }
  std::error_code rename(const fs::path& from, const fs::path& to) override {
    return step_ == Step::rename ? eio() : PosixFileSystem::rename(from, to);
  }
  std::expected<int, std::error_code> open_dir(const fs::path& path) override {
    if (step_ == Step::open_dir) return std::unexpected(eio());
    return PosixFileSystem::open_dir(path);
  }
  std::error_code fsync_dir(int fd) override {
    return step_ == Step::fsync_dir ? eio() : PosixFileSystem::fsync_dir(fd);
  }

 private:
  static std::error_code eio() { return {EIO, std::system_category()}; }
  Step step_;
  bool wrote_half_ = false;
};

TEST(AtomicWrite, creates_a_missing_target_with_exactly_the_bytes) {
  TempDir dir;
  // The length is given so that the zero byte does not end the string. It and the CR LF pair must
  // come back untouched, which rules out any text conversion on the way.
  const std::string bytes("---\ntitle: A\n---\n\nBody\r\nwith \0 byte\n", 34);
  ASSERT_TRUE(write_atomic(dir / "Chapter 1.md", bytes).has_value());
  EXPECT_EQ(read_file(dir / "Chapter 1.md"), bytes);
  EXPECT_THAT(names_in(dir.path()), ::testing::ElementsAre("Chapter 1.md"));
}

TEST(AtomicWrite, replacing_a_target_keeps_nothing_of_the_old_contents_and_no_temporary) {
  TempDir dir;
  // The old file is far longer than the new text, so contents overwritten without being cut would
  // show as trailing x characters.
  write_file(dir / "notes.md", std::string(10000, 'x'));
  ASSERT_TRUE(write_atomic(dir / "notes.md", "short").has_value());
  EXPECT_EQ(read_file(dir / "notes.md"), "short");
  // An empty buffer must still replace the target and leave a file of zero bytes.
  ASSERT_TRUE(write_atomic(dir / "notes.md", "").has_value());
  EXPECT_EQ(read_file(dir / "notes.md"), "");
  EXPECT_THAT(names_in(dir.path()), ::testing::ElementsAre("notes.md"));
}

TEST(AtomicWrite, new_file_gets_0666_less_the_umask) {
  TempDir dir;
  // The umask belongs to the whole process, so it is put back before an assertion can leave the
  // test. 0666 with the bits of 022 cleared is 0644.
  const mode_t old = ::umask(022);
  const auto result = write_atomic(dir / "a.md", "a");
  ::umask(old);
  ASSERT_TRUE(result.has_value());
  struct stat st {};
  ASSERT_EQ(::stat((dir / "a.md").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(AtomicWrite, temporary_file_lies_beside_the_target_and_each_call_takes_the_next_number) {
  TempDir dir;
  RecordingFileSystem fs;
  ASSERT_TRUE(write_atomic(dir / "notes.md", "1", fs).has_value());
  ASSERT_TRUE(write_atomic(dir / "other.md", "2", fs).has_value());
  ASSERT_EQ(fs.opened.size(), 2u);
  const std::string first = fs.opened[0].filename();
  ASSERT_TRUE(first.starts_with(".~notes.md.")) << first;
  // stoull reads the digits after the prefix. If the first name ends in 5, the second must end in
  // 6 although the targets differ, because both draw on one counter.
  const auto n = std::stoull(first.substr(std::string(".~notes.md.").size()));
  EXPECT_EQ(fs.opened[0], dir / (".~notes.md." + std::to_string(n)));
  EXPECT_EQ(fs.opened[1], dir / (".~other.md." + std::to_string(n + 1)));
}

// The counter starts at zero with the process, so this case runs in a fresh child process.
TEST(AtomicWrite, first_write_of_a_fresh_process_uses_counter_zero) {
  // This body runs twice: the parent starts the same program again with the variable set, and the
  // child takes this branch. The filter selects only this test there, so no earlier write has
  // moved the counter.
  if (std::getenv("VELMORA_FRESH_PROCESS_DIR") != nullptr) {
    const fs::path dir = std::getenv("VELMORA_FRESH_PROCESS_DIR");
    RecordingFileSystem fs;
    ASSERT_TRUE(write_atomic(dir / "notes.md", "a", fs).has_value());
    ASSERT_TRUE(write_atomic(dir / "Chapter 1.md", "b", fs).has_value());
    ASSERT_EQ(fs.opened.size(), 2u);
    EXPECT_EQ(fs.opened[0], dir / ".~notes.md.0");
    EXPECT_EQ(fs.opened[1], dir / ".~Chapter 1.md.1");
    return;
  }
  TempDir dir;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // fork alone would copy the parent's counter; exec loads the program anew and so resets it. If
  // exec fails, _exit ends the child without running the rest of the parent's test, and status 127
  // fails the check below.
  if (child == 0) {
    ::setenv("VELMORA_FRESH_PROCESS_DIR", dir.path().c_str(), 1);
    ::execl("/proc/self/exe", "util-io_tests",
            "--gtest_filter=AtomicWrite.first_write_of_a_fresh_process_uses_counter_zero",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Reading the child's file from the parent's folder shows that the child branch really ran,
  // since a run whose filter matches no test could also exit with 0.
  EXPECT_EQ(read_file(dir / "notes.md"), "a");
}

TEST(AtomicWrite, temporary_path_for_names_the_file_beside_its_target) {
  struct Case {
    std::string target;
    std::uint64_t n;
    std::string expected;
  };
  // The name comes from the last real component, so proj/sub/ and proj/sub/. both give .~sub.
  // Where there is none, as with .., / or an empty path, velmora_tmp takes its place. Invalid
  // bytes become U+FFFD: FF is one broken sequence and C3 followed by n is another, so that name
  // shows two. Valid two-byte characters stay as they are, and the last case carries the largest
  // 64-bit counter.
  const Case cases[] = {
      {"proj/Chapter 1.md", 0, "proj/.~Chapter 1.md.0"},
      {"/abs/dir/notes.md", 42, "/abs/dir/.~notes.md.42"},
      {"notes.md", 3, ".~notes.md.3"},
      {"/top.md", 1, "/.~top.md.1"},
      {"proj/sub/", 7, "proj/.~sub.7"},
      {"proj/sub/.", 7, "proj/.~sub.7"},
      {"proj/..", 5, "proj/.~velmora_tmp.5"},
      {"..", 5, ".~velmora_tmp.5"},
      {"/", 1, "./.~velmora_tmp.1"},
      {"", 2, "./.~velmora_tmp.2"},
      {"proj/bad\xFF\xC3name.md", 0, "proj/.~bad\xEF\xBF\xBD\xEF\xBF\xBDname.md.0"},
      {"proj/caf\xC3\xA9.md", 18446744073709551615ull, "proj/.~caf\xC3\xA9.md.18446744073709551615"},
  };
  for (const Case& c : cases) {
    // Native strings are compared because path equality works by component and would not notice a
    // repeated separator.
    EXPECT_EQ(temporary_path_for(c.target, c.n).native(), c.expected) << c.target;
  }
}

TEST(AtomicWrite, message_names_path_then_system_error) {
  // The text after the colon comes from system_category, so it is the C library's wording for
  // ENOENT.
  const AtomicWriteError error{"/p/.~a.md.3", std::error_code(ENOENT, std::system_category())};
  EXPECT_EQ(error.message(), "I/O error writing /p/.~a.md.3: No such file or directory");
}

TEST(AtomicWrite, missing_folder_fails_creating_the_temporary_file_inside_it) {
  TempDir dir;
  RecordingFileSystem fs;
  const auto result = write_atomic(dir / "missing" / "notes.md", "x", fs);
  ASSERT_FALSE(result.has_value());
  // A single open shows that a missing folder is neither retried under another number nor created;
  // the last check confirms that it still does not exist.
  ASSERT_EQ(fs.opened.size(), 1u);
  EXPECT_EQ(result.error().path, fs.opened[0].native());
  EXPECT_EQ(fs.opened[0].parent_path(), dir / "missing");
  EXPECT_EQ(result.error().error, std::errc::no_such_file_or_directory);
  EXPECT_EQ(result.error().message(),
            "I/O error writing " + fs.opened[0].native() + ": No such file or directory");
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST(AtomicWrite, invalid_utf8_in_a_path_is_shown_with_replacement_characters) {
  TempDir dir;
  RecordingFileSystem fs;
  // The folder does not exist, so the write fails and the error carries both damaged components.
  // Neither FF nor FE can start a sequence, so each becomes one U+FFFD.
  const auto result = write_atomic(dir / "gone\xFF" / "n\xFE.md", "x", fs);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(fs.opened[0].filename().native().substr(0, 3), ".~n");
  EXPECT_THAT(result.error().path, ::testing::HasSubstr("gone\xEF\xBF\xBD/.~n\xEF\xBF\xBD.md."));
}

TEST(AtomicWrite, a_leftover_temporary_of_the_same_name_is_overwritten) {
  TempDir dir;
  struct Leftover : RecordingFileSystem {
    std::expected<int, std::error_code> open(const fs::path& path) override {
      // Plants a file under the very name about to be opened. Its 5000 bytes outlast the three new
      // ones, so any that survived the open would follow them in the target.
      write_file(path, std::string(5000, 'L'));
      return RecordingFileSystem::open(path);
    }
  } fs;
  ASSERT_TRUE(write_atomic(dir / "doc.md", "new", fs).has_value());
  EXPECT_EQ(read_file(dir / "doc.md"), "new");
  EXPECT_THAT(names_in(dir.path()), ::testing::ElementsAre("doc.md"));
}

// Every process counts its temporary names from zero, so two of ours saving one file at once
// reach the same name.
TEST(AtomicWrite, a_temporary_name_another_writer_holds_is_passed_over) {
  TempDir dir;
  const fs::path target = dir / "doc.md";
  RecordingFileSystem probe;
  // This write reveals the counter: if its temporary was .~probe.md.7, the next write in this
  // process takes 8.
  ASSERT_TRUE(write_atomic(dir / "probe.md", "p", probe).has_value());
  const std::string probed = probe.opened.at(0).filename();
  const std::uint64_t next = std::stoull(probed.substr(std::string(".~probe.md.").size())) + 1;

  // The other writer is halfway through its temporary file under the name this write takes next.
  const fs::path theirs = temporary_path_for(target, next);
  // O_EXCL makes the call fail if the name already exists, so the file is certain to be newly
  // created here.
  const int fd = ::open(theirs.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  ASSERT_GE(fd, 0);
  const std::string their_text = std::string(4000, 'o') + std::string(4000, 'p');
  ASSERT_EQ(::write(fd, their_text.data(), 4000), 4000);

  // This write must succeed without touching the other writer's file. Had that file been
  // truncated, its second half would land at offset 4000 behind a hole of zero bytes, and the
  // comparison with their_text below would fail.
  ASSERT_TRUE(write_atomic(target, "mine").has_value());
  EXPECT_EQ(read_file(target), "mine");

  // It finishes and renames its file into place: the later rename wins, with whole contents.
  ASSERT_EQ(::write(fd, their_text.data() + 4000, 4000), 4000);
  ::close(fd);
  ASSERT_EQ(::rename(theirs.c_str(), target.c_str()), 0) << std::strerror(errno);
  EXPECT_EQ(read_file(target), their_text);
  EXPECT_THAT(names_in(dir.path()), ::testing::ElementsAre("doc.md", "probe.md"));
}

// A folder holds names of at most 255 bytes; the rule's temporary name adds at least four.
TEST(AtomicWrite, a_name_near_the_length_limit_is_saved) {
  // At 240 the usual name fits while the counter has up to 12 digits: 2 + 240 + 1 + 12 is 255. At
  // 252 even a one-digit counter gives 256, so the name has to be shortened.
  for (const std::size_t length : {240u, 252u, 255u}) {
    SCOPED_TRACE(length);
    // Two-byte characters starting at odd offsets, so that a cut may fall inside one.
    std::string name = "a";
    while (name.size() + 2 + 3 <= length) name += "\xC3\xA9";
    while (name.size() + 3 < length) name += 'a';
    // The loops leave exactly three bytes for the extension. The name starts at 1 and grows by 2,
    // so it stays odd: for 240 it stops at 237, while for 255 it stops at 251 and one added letter
    // brings it to 252.
    name += ".md";
    ASSERT_EQ(name.size(), length);

    TempDir dir;
    RecordingFileSystem fs;
    const auto written = write_atomic(dir / name, "text", fs);
    ASSERT_TRUE(written.has_value()) << written.error().message();
    EXPECT_EQ(read_file(dir / name), "text");
    EXPECT_THAT(names_in(dir.path()), ::testing::ElementsAre(name));

    const std::string temp = fs.opened.at(0).filename();
    // Taken from the last dot on, because the number depends on how many writes this process has
    // already made.
    const std::string counter = temp.substr(temp.rfind('.'));
    if (length == 240) {
      EXPECT_EQ(temp, ".~" + name + counter);  // short enough: the usual name
    }
    EXPECT_LE(temp.size(), 255u);
    EXPECT_TRUE(temp.starts_with(".~")) << temp;
    // A cut between the two bytes of a character would leave a lone lead byte, which this check
    // catches.
    EXPECT_TRUE(is_valid_utf8(temp)) << temp;
    // With 20 digits even the 240-byte name is too long: 2 + 240 + 1 + 20 is 263. The name must
    // give way and not the counter, since a shortened counter could make two temporary names
    // equal.
    const std::string largest = temporary_path_for(dir / name, 18446744073709551615ull).filename();
    EXPECT_LE(largest.size(), 255u);
    EXPECT_TRUE(largest.ends_with(".18446744073709551615")) << largest;
  }
}

// Runs one write over an existing target for each failing step. Up to the rename, the old bytes
// must survive. Opening the folder comes after it, so that failure is reported although the new
// contents already stand at the target: an error is no proof that nothing changed.
TEST(AtomicWrite, each_failing_step_reports_its_path_and_leaves_no_temporary) {
  enum class Left { old_target_no_temp, new_target };
  struct Case {
    Step step;
    // Kept as a word because the temporary path is known only once the write has run; it is turned
    // into a path below.
    const char* named;  // "temp", "target" or "folder"
    Left left;
  };
  const Case cases[] = {
      {Step::open, "temp", Left::old_target_no_temp},
      {Step::write, "temp", Left::old_target_no_temp},
      {Step::flush, "temp", Left::old_target_no_temp},
      {Step::rename, "target", Left::old_target_no_temp},
      {Step::open_dir, "folder", Left::new_target},
  };
  const std::string old_bytes = "old contents\n";
  const std::string new_bytes = "the complete new contents of the document\n";
  for (const Case& c : cases) {
    // Marks the case by the number of its enum value in failure output, so 3 means rename.
    SCOPED_TRACE(static_cast<int>(c.step));
    TempDir dir;
    const fs::path target = dir / "Chapter.md";
    write_file(target, old_bytes);
    FailingFileSystem fs(c.step);
    const auto result = write_atomic(target, new_bytes, fs);
    ASSERT_FALSE(result.has_value());
    ASSERT_EQ(fs.opened.size(), 1u);
    const fs::path temp = fs.opened[0];
    const std::string named = std::string(c.named) == "temp"     ? temp.native()
                              : std::string(c.named) == "target" ? target.native()
                                                                 : dir.path().native();
    EXPECT_EQ(result.error().path, named);
    // EIO in system_category maps to the generic condition, so it compares equal to
    // std::errc::io_error.
    EXPECT_EQ(result.error().error, std::errc::io_error);
    EXPECT_EQ(result.error().message(), "I/O error writing " + named + ": Input/output error");
    // One listing fits both outcomes, because the target keeps its name whether its contents are
    // old or new. For the write case it shows that the half-written file was removed.
    EXPECT_THAT(names_in(dir.path()), ::testing::ElementsAre("Chapter.md"));
    switch (c.left) {
      case Left::old_target_no_temp:
        EXPECT_EQ(read_file(target), old_bytes);
        EXPECT_FALSE(fs::exists(temp));
        break;
      case Left::new_target:
        EXPECT_EQ(read_file(target), new_bytes);
        EXPECT_FALSE(fs::exists(temp));
        break;
    }
  }
}

TEST(AtomicWrite, a_failing_folder_flush_is_not_reported) {
  TempDir dir;
  // Unlike a failing open_dir, this failure still counts as success: the new contents are in
  // place, and the caller is not told that flushing the folder failed.
  FailingFileSystem fs(Step::fsync_dir);
  ASSERT_TRUE(write_atomic(dir / "a.md", "a", fs).has_value());
  EXPECT_EQ(read_file(dir / "a.md"), "a");
}

// Short writes and interrupted calls, as a slow or signalled device produces them.
class ChoppyFileSystem : public PosixFileSystem {
 public:
  std::expected<std::size_t, std::error_code> write(int fd, const char* data,
                                                    std::size_t size) override {
    // The count is raised first, so odd calls are interrupted and even calls write at most 3
    // bytes.
    if (++calls % 2 == 1) return std::unexpected(std::error_code(EINTR, std::system_category()));
    return PosixFileSystem::write(fd, data, std::min<std::size_t>(size, 3));
  }
  std::error_code flush(int fd) override {
    // Two flushes are interrupted while the counter falls from 2 to 0, and the third gets through.
    // Only flushes that reach the real call are counted below.
    if (flush_interruptions-- > 0) return {EINTR, std::system_category()};
    ++flushes;
    return PosixFileSystem::flush(fd);
  }
  int calls = 0;
  int flush_interruptions = 2;
  int flushes = 0;
};

TEST(AtomicWrite, short_and_interrupted_writes_and_flushes_are_retried_to_completion) {
  TempDir dir;
  ChoppyFileSystem fs;
  const std::string bytes = "0123456789abcdefghijklmnopqrstuvwxyz";
  ASSERT_TRUE(write_atomic(dir / "doc.md", bytes, fs).has_value());
  EXPECT_EQ(read_file(dir / "doc.md"), bytes);
  // 36 bytes at 3 a call need 12 writes, and an interrupted call comes before each of them, which
  // makes 24.
  EXPECT_EQ(fs.calls, 24);
  EXPECT_EQ(fs.flushes, 1);
}

TEST(AtomicWrite, a_write_call_that_writes_nothing_is_an_error) {
  TempDir dir;
  write_file(dir / "doc.md", "old");
  struct ZeroWrite : RecordingFileSystem {
    // Reports success with a count of zero. A loop that simply carried on until all bytes were
    // written would never end, so the caller must turn this into an error.
    std::expected<std::size_t, std::error_code> write(int, const char*, std::size_t) override {
      return 0;
    }
  } fs;
  const auto result = write_atomic(dir / "doc.md", "new", fs);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().path, fs.opened[0].native());
  EXPECT_EQ(result.error().message(),
            "I/O error writing " + fs.opened[0].native() + ": failed to write whole buffer");
  EXPECT_EQ(read_file(dir / "doc.md"), "old");
}

TEST(AtomicWrite, no_single_write_call_exceeds_the_largest_signed_32_bit_count) {
  // Reserved but never touched, so the 2 GiB cost no memory.
  const std::size_t size = 2147483647ull + 11;
  void* block = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(block, MAP_FAILED);
  // No method here touches a file, and 99 and 98 are made-up descriptors, so the folder /nowhere
  // need not exist. write claims the full count without reading the data, so each recorded size is
  // the one the caller chose.
  struct Counting : FileSystem {
    std::expected<int, std::error_code> open(const fs::path&) override { return 99; }
    std::expected<std::size_t, std::error_code> write(int, const char*, std::size_t n) override {
      sizes.push_back(n);
      return n;
    }
    std::error_code flush(int) override { return {}; }
    std::error_code close(int) override { return {}; }
    std::error_code rename(const fs::path&, const fs::path&) override { return {}; }
    std::expected<int, std::error_code> open_dir(const fs::path&) override { return 98; }
    std::error_code fsync_dir(int) override { return {}; }
    std::vector<std::size_t> sizes;
  } fs;
  const auto result = write_atomic("/nowhere/big.bin", {static_cast<const char*>(block), size}, fs);
  ::munmap(block, size);
  ASSERT_TRUE(result.has_value());
  // The size is 2147483647 + 11, so a first call at the limit leaves 11 bytes for the second.
  EXPECT_THAT(fs.sizes, ::testing::ElementsAre(2147483647u, 11u));
}

TEST(AtomicWrite, bare_relative_name_writes_into_the_current_folder) {
  TempDir dir;
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  RecordingFileSystem fs;
  const auto result = write_atomic("plain.md", "here", fs);
  // The current folder belongs to the whole process, so it is restored before an assertion can
  // leave the test and before TempDir removes the folder.
  fs::current_path(before);
  ASSERT_TRUE(result.has_value()) << result.error().message();
  // A bare name has no parent path, so the temporary must be a bare name too and lands in the same
  // current folder.
  EXPECT_EQ(fs.opened[0].parent_path(), fs::path());
  EXPECT_EQ(read_file(dir / "plain.md"), "here");
}

TEST(AtomicWrite, concurrent_writes_never_share_a_temporary_file) {
  TempDir dir;
  constexpr int kThreads = 8;
  constexpr int kRounds = 40;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        // Length and letter both identify the writer: thread 2 writes 1002 times the letter c. A
        // temporary file used by two threads at once could show as mixed letters or a wrong
        // length.
        const std::string own(1000 + t, static_cast<char>('a' + t));
        if (!write_atomic(dir / ("own" + std::to_string(t) + ".md"), own)) ++failures;
        if (!write_atomic(dir / "shared.md", own)) ++failures;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(read_file(dir / ("own" + std::to_string(t) + ".md")),
              std::string(1000 + t, static_cast<char>('a' + t)));
  }
  const std::string shared = read_file(dir / "shared.md");
  ASSERT_GE(shared.size(), 1000u);
  // Which thread renamed last is left open, so the test only asks that the shared file holds one
  // letter throughout.
  EXPECT_EQ(shared, std::string(shared.size(), shared[0]));
  // Eight own files and shared.md make 9 names; one more would be a temporary left behind.
  EXPECT_EQ(names_in(dir.path()).size(), kThreads + 1u);
}

// The real calls, with an outside program acting just before or just after the first exchange,
// or a file system that cannot exchange at all.
class OutsideWriterFileSystem : public RecordingFileSystem {
 public:
  // Empty hooks are skipped. The exchange hooks run around the first exchange only, so a second
  // exchange that undoes the first is not disturbed again, while after_flush runs on each flush
  // for as long as it is set.
  std::function<void()> before_exchange, after_exchange, after_flush;
  bool cannot_exchange = false;
  int exchanges = 0;

  std::error_code flush(int fd) override {
    const std::error_code done = RecordingFileSystem::flush(fd);
    if (after_flush) after_flush();
    return done;
  }

  std::error_code exchange(const fs::path& a, const fs::path& b) override {
    // Returns before counting, so exchanges holds only the calls that were passed on.
    if (cannot_exchange) return std::make_error_code(std::errc::invalid_argument);
    const bool first = exchanges++ == 0;
    if (first && before_exchange) before_exchange();
    const std::error_code done = PosixFileSystem::exchange(a, b);
    if (first && after_exchange) after_exchange();
    return done;
  }
};

// Each case arranges the outside writes, runs write_atomic_over with the hash of the text the
// writer read, and checks where every version ended up. With replaced, the new text stands at the
// target; with changed, the outside text stands there and the new text is gone; with kept_aside,
// one outside version stands at the target and another is kept in a second file.
TEST(AtomicWriteOver, never_removes_a_version_nobody_has_seen) {
  const std::string seen = "the version the writer read\n";
  const std::string mine = "the writer's new text\n";
  const std::string outside = "an outside program's edit\n";
  const std::string later = "a second outside edit\n";
  struct Case {
    const char* what;
    std::function<void(OutsideWriterFileSystem&, const fs::path& target)> arrange;
    GuardedReplace::Kind kind;
    std::string target_holds;
    // nullopt means that no second file may remain in the folder.
    std::optional<std::string> aside_holds;
  };
  // Swaps in a new file by rename, so the target becomes a different inode, whereas write_file
  // changes the existing one in place. Both kinds of outside write are covered.
  const auto replace_with = [](const fs::path& target, const std::string& text) {
    write_file(target.parent_path() / "other.tmp", text);
    fs::rename(target.parent_path() / "other.tmp", target);
  };
  const std::vector<Case> cases{
      {"nothing else wrote", [](auto&, const fs::path&) {}, GuardedReplace::Kind::replaced, mine, std::nullopt},
      {"an edit in place before the exchange",
       [&](auto& fs, const fs::path& target) { fs.before_exchange = [&, target] { write_file(target, outside); }; },
       GuardedReplace::Kind::changed, outside, std::nullopt},
      {"a replacement before the exchange",
       [&](auto& fs, const fs::path& target) { fs.before_exchange = [&, target] { replace_with(target, outside); }; },
       GuardedReplace::Kind::changed, outside, std::nullopt},
      {"a replacement before and another after the exchange",
       [&](auto& fs, const fs::path& target) {
         // The target holds outside when the exchange runs, so that text moves to the temporary
         // name and the new text to the target, where the second hook replaces it with later. Two
         // versions are then unseen and neither may be lost: later stays and outside is kept
         // aside.
         fs.before_exchange = [&, target] { replace_with(target, outside); };
         fs.after_exchange = [&, target] { replace_with(target, later); };
       },
       GuardedReplace::Kind::kept_aside, later, outside},
      {"the target removed before the exchange",
       [&](auto& fs, const fs::path& target) { fs.before_exchange = [target] { fs::remove(target); }; },
       GuardedReplace::Kind::replaced, mine, std::nullopt},
      {"a file system that cannot exchange", [](auto& fs, const fs::path&) { fs.cannot_exchange = true; },
       GuardedReplace::Kind::replaced, mine, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path target = dir / "Chapter.md";
    write_file(target, seen);
    OutsideWriterFileSystem fs;
    c.arrange(fs, target);
    auto result = write_atomic_over(target, mine, content_hash(seen), fs);
    ASSERT_TRUE(result.has_value()) << result.error().message();
    EXPECT_EQ(result->kind, c.kind);
    EXPECT_EQ(read_file(target), c.target_holds);
    // For changed and kept_aside the hash must match the text now at the target, not the text kept
    // aside.
    if (c.kind != GuardedReplace::Kind::replaced) {
      EXPECT_EQ(result->current_hash, content_hash(c.target_holds));
    }
    if (c.aside_holds) {
      // The version kept aside stays under the first temporary name, where the exchange put it.
      EXPECT_EQ(result->aside, fs.opened.at(0));
      EXPECT_EQ(read_file(result->aside), *c.aside_holds);
      EXPECT_THAT(names_in(dir.path()), ::testing::UnorderedElementsAre("Chapter.md", result->aside.filename()));
    } else {
      EXPECT_THAT(names_in(dir.path()), ::testing::ElementsAre("Chapter.md"));
    }
  }
}

// An outside version that lands while the new file is being written is found before the
// exchange: the new file never stands at the target, so no other reader can build on it.
TEST(AtomicWriteOver, a_version_written_meanwhile_is_answered_without_an_exchange) {
  for (const bool in_place : {true, false}) {
    SCOPED_TRACE(in_place ? "in place" : "replacement");
    TempDir dir;
    const fs::path target = dir / "Chapter.md";
    write_file(target, "seen");
    OutsideWriterFileSystem fs;
    // Acts once the new text is flushed, when the hash passed in below no longer matches the
    // target.
    fs.after_flush = [&] {
      if (in_place) {
        write_file(target, "outside");
      } else {
        write_file(dir / "other.tmp", "outside");
        fs::rename(dir / "other.tmp", target);
      }
      fs.after_flush = nullptr;
    };
    auto result = write_atomic_over(target, "mine", content_hash("seen"), fs);
    ASSERT_TRUE(result.has_value()) << result.error().message();
    EXPECT_EQ(result->kind, GuardedReplace::Kind::changed);
    EXPECT_EQ(result->current_hash, content_hash("outside"));
    EXPECT_EQ(fs.exchanges, 0);
    EXPECT_EQ(read_file(target), "outside");
    EXPECT_THAT(names_in(dir.path()), ::testing::ElementsAre("Chapter.md"));
  }
}

TEST(AtomicWriteOver, a_failing_write_leaves_the_target_and_no_temporary) {
  TempDir dir;
  write_file(dir / "Chapter.md", "old");
  // The hash passed below matches the target, so the failure comes from the flush alone, at a
  // point where a temporary file already exists and has to be removed.
  FailingFileSystem fs(Step::flush);
  ASSERT_FALSE(write_atomic_over(dir / "Chapter.md", "new", content_hash("old"), fs).has_value());
  EXPECT_EQ(read_file(dir / "Chapter.md"), "old");
  EXPECT_THAT(names_in(dir.path()), ::testing::ElementsAre("Chapter.md"));
}

}  // namespace
}  // namespace velmora::util_io

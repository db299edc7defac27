// The files of the private assistant folder: the install marker, the version file, the
// unpacking of the server build and the executable lookup.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "../../language-pack/tests/tar_builder.hpp"
#include "velmora/assistant/install_files.hpp"
#include "velmora/assistant/ollama.hpp"
#include "velmora/util-io/file_read.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::assistant {
namespace {

namespace fs = std::filesystem;
using language_pack::testing::make_tar_gz;
using language_pack::testing::TarEntry;
using util_io::testing::TempDir;
using util_io::testing::write_file;

// The text "<missing>" stands in for a file that cannot be read, so a comparison fails with a
// readable value instead of a crash.
std::string read(const fs::path& p) { return util_io::read_file_bytes(p).value_or("<missing>"); }

TEST(InstallMarker, OnlyThePinnedBuildIsCurrent) {
  // Unknown keys beside the version do no harm. A different version, a version that is a number,
  // an array in place of the object, text that is not JSON and a marker that does not exist all
  // count as not current, not as an error.
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {R"({"version": "v0.30.10-1"})", true},
      {R"({"other": 1, "version": "v0.30.10-1"})", true},
      {R"({"version": "v0.30.9-1"})", false},
      {R"({"version": 1})", false},
      {R"(["v0.30.10-1"])", false},
      {"not json", false},
      {std::nullopt, false},
  };
  // Each case gets its own folder, so that no marker of an earlier case is seen; nullopt writes no
  // file at all.
  for (const auto& [text, current] : cases) {
    TempDir dir;
    if (text) write_file(dir / "ollama-version.json", *text);
    EXPECT_EQ(private_install_current(dir.path()), current) << text.value_or("(none)");
  }
  // The exact bytes matter here: two spaces of indent and no newline at the end.
  EXPECT_EQ(ollama_marker_text(), "{\n  \"version\": \"v0.30.10-1\"\n}");
}

TEST(VersionFileText, WrittenExactlyAndReadInBothForms) {
  const VersionFile file{"qwen3:8b", 1, true};
  EXPECT_EQ(version_file_text(file),
            "{\n  \"model_id\": \"qwen3:8b\",\n  \"schema_version\": 1,\n  \"ollama_managed\": true\n}");
  EXPECT_EQ(parse_version_file(version_file_text(file)), file);
  // The array form has no keys, so the order decides: model id, schema version, managed flag.
  EXPECT_EQ(parse_version_file(R"(["qwen3:8b", 1, true])"), file);
  // Keys may come in any order, and an unknown one is skipped whatever its value.
  EXPECT_EQ(parse_version_file(R"({"ollama_managed": true, "extra": [], "model_id": "qwen3:8b", "schema_version": 1})"),
            file);
  // In turn: a key left out, a key given twice, a negative schema version, an array one element
  // short, and text that is not JSON. Each must give a json error, not a file filled with
  // defaults.
  for (const char* bad : {R"({"model_id": "m", "schema_version": 1})",
                          R"({"model_id": "m", "model_id": "n", "schema_version": 1, "ollama_managed": false})",
                          R"({"model_id": "m", "schema_version": -1, "ollama_managed": false})", R"(["m", 1])", "nope"}) {
    auto parsed = parse_version_file(bad);
    ASSERT_FALSE(parsed) << bad;
    EXPECT_EQ(parsed.error().kind, AssistantError::Kind::json) << bad;
  }
}

TEST(ServerBuildUnpack, EntriesLandUnderBinAndLib) {
  TempDir dir;
  const fs::path archive = dir / "ollama.part";
  // The entries differ on purpose: names with a leading "./", one with backslashes that must still
  // land in lib/ollama, a folder listed after a file inside it, and a server whose stored mode
  // 06777 carries the setuid and setgid bits.
  write_file(archive, make_tar_gz({{"./bin/", "", AE_IFDIR},
                                   {"./bin/ollama", "#!/bin/sh\n", AE_IFREG, "", 06777},
                                   {"lib\\ollama\\libggml-base.so", "ELF", AE_IFREG, "", 0755},
                                   {"./lib/ollama/", "", AE_IFDIR}}));
  ASSERT_TRUE(extract_ollama(archive, dir.path()));
  EXPECT_EQ(read(dir / "bin/ollama"), "#!/bin/sh\n");
  EXPECT_EQ(read(dir / "lib/ollama/libggml-base.so"), "ELF");
  struct stat st {};
  ASSERT_EQ(::stat((dir / "lib/ollama/libggml-base.so").c_str(), &st), 0);
  // The archive stores 0755 for this library, yet no execute bit may arrive on disk.
  EXPECT_EQ(st.st_mode & 0111, 0u) << "stored permission bits are not applied";
  // The server is executable from the moment it has its name: a run killed right after the
  // rename must not leave a server that is found but cannot be started.
  ASSERT_EQ(::stat((dir / "bin/ollama").c_str(), &st), 0);
  // The mask 07777 takes in setuid, setgid and sticky, so the stored 06777 has to come out as
  // exactly 0755.
  EXPECT_EQ(st.st_mode & 07777, 0755u) << "neither the stored bits nor a missing exec bit";
}

TEST(ServerBuildUnpack, UnsafeEntriesAreRefused) {
  struct Case {
    TarEntry entry;
    std::string text;
  };
  // One entry for each reason to refuse: an absolute name, ".." inside a name, ".." written with a
  // backslash (reported with a slash), a symbolic link, and names outside bin/ and lib/. The last
  // of them shows that an archive cannot plant the assistant's own version file.
  const Case cases[] = {
      {{"/etc/cron.d/x", "x"}, "Ollama install failed: archive entry 1: absolute name /etc/cron.d/x"},
      {{"bin/../../escape", "x"}, "Ollama install failed: archive entry 1: name with \"..\" bin/../../escape"},
      {{"..\\escape", "x"}, "Ollama install failed: archive entry 1: name with \"..\" ../escape"},
      {{"bin/ollama-link", "", AE_IFLNK, "/usr/bin/true"},
       "Ollama install failed: archive entry 1: link bin/ollama-link is not unpacked"},
      {{"models/blob", "x"}, "Ollama install failed: archive entry 1: entry outside bin/ and lib/ models/blob"},
      {{"assistant.version.json", "x"},
       "Ollama install failed: archive entry 1: entry outside bin/ and lib/ assistant.version.json"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    // The good entry comes first and counts as 0, which is why the expected texts all name entry
    // 1. It also shows that an archive is refused even when it starts well.
    write_file(dir / "a.tgz", make_tar_gz({{"bin/ollama", "ok"}, c.entry}));
    // Unpacking goes one level below the temporary folder, so "bin/../../escape" would land at
    // dir/escape, where the check below can see it.
    auto unpacked = extract_ollama(dir / "a.tgz", dir / "data");
    ASSERT_FALSE(unpacked) << c.entry.path;
    EXPECT_EQ(unpacked.error().text(), c.text);
    EXPECT_FALSE(fs::exists(dir / "escape"));
  }
  TempDir dir;
  write_file(dir / "a.tgz", "not an archive at all");
  // Plain text fails while the archive is being opened, before there is an entry to name, hence
  // the other error prefix.
  auto unpacked = extract_ollama(dir / "a.tgz", dir.path());
  ASSERT_FALSE(unpacked);
  EXPECT_TRUE(unpacked.error().text().starts_with("Ollama install failed: open archive: ")) << unpacked.error().text();
}

TEST(ServerBuildUnpack, AnEntryCutShortLeavesNoHalfWrittenFile) {
  // Disk full or a damaged archive: a half executable would count as an installed server, so
  // the next install would skip the download and fail to start it every time.
  TempDir dir;
  std::string program(400 * 1024, '\0');
  std::uint32_t seed = 7;
  // Pseudo-random bytes hardly compress, so the archive stays near 400 KiB. Zeros would shrink to
  // almost nothing, and the cut would no longer fall well inside the file's data. The fixed seed
  // gives the same bytes on each run.
  for (char& c : program) c = static_cast<char>((seed = seed * 1664525u + 1013904223u) >> 24);
  const std::string whole = make_tar_gz({{"bin/ollama", program}});
  // Keeping 6/10 leaves about 240 KiB: the entry's header is whole and its data breaks off midway.
  write_file(dir / "ollama.part", whole.substr(0, whole.size() * 6 / 10));
  auto unpacked = extract_ollama(dir / "ollama.part", dir / "data");
  ASSERT_FALSE(unpacked);
  EXPECT_TRUE(unpacked.error().text().starts_with("Ollama install failed: extract ")) << unpacked.error().text();
  EXPECT_FALSE(fs::exists(dir / "data/bin/ollama"));
  // The lookup knows no variable, so PATH cannot supply a server and only the private folder
  // could.
  EXPECT_EQ(find_ollama_executable(dir / "data", [](std::string_view) { return std::nullopt; }), std::nullopt);
  // The folder itself was made before the entry failed, so an empty bin is a real result and not
  // just a missing folder.
  ASSERT_TRUE(fs::exists(dir / "data/bin"));
  EXPECT_TRUE(fs::is_empty(dir / "data/bin")) << "nothing of the cut entry stays behind";

  // A whole entry replaces what lay there before.
  write_file(dir / "good.tgz", make_tar_gz({{"bin/ollama", "#!/bin/sh\n"}}));
  write_file(dir / "data/bin/ollama", "older build");
  ASSERT_TRUE(extract_ollama(dir / "good.tgz", dir / "data"));
  EXPECT_EQ(read(dir / "data/bin/ollama"), "#!/bin/sh\n");
  // Exactly one name in bin: the replacement leaves neither the older file nor a temporary one
  // beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "data/bin"), fs::directory_iterator()), 1);
}

TEST(ExecutableLookup, PrivateBuildFirstThenPath) {
  TempDir dir;
  const fs::path data = dir / "assistant";
  const fs::path home_bin = dir / "home/bin";
  write_file(home_bin / "ollama", "#!/bin/sh\n");
  fs::permissions(home_bin / "ollama", fs::perms(0755));
  write_file(dir / "plain/ollama", "not executable");
  // Builds a variable lookup for a given PATH. HOME points into the temporary folder, so that "~"
  // does not reach the real home of whoever runs the test. Path and home are captured by value, as
  // the lookup outlives this call.
  const auto env = [&](std::string path) {
    return [path, home = (dir / "home").string()](std::string_view name) -> std::optional<std::string> {
      if (name == "PATH") return path;
      if (name == "HOME") return home;
      return std::nullopt;
    };
  };
  // A folder that does not exist and a file without an execute bit are both passed over, which
  // leaves nothing.
  EXPECT_EQ(find_ollama_executable(data, env("/nonexistent:" + (dir / "plain").string())), std::nullopt);
  // The search goes on past the plain file to the next PATH element, where "~/bin" becomes
  // home/bin.
  EXPECT_EQ(find_ollama_executable(data, env((dir / "plain").string() + ":~/bin")), home_bin / "ollama");
  write_file(data / "bin/ollama", "private, not executable");
  // The private build wins over PATH by being there: unlike a PATH candidate, it is taken without
  // an execute bit.
  EXPECT_EQ(find_ollama_executable(data, env("~/bin")), data / "bin/ollama");
  EXPECT_TRUE(ollama_binary_present(data, env("")));
}

}  // namespace
}  // namespace velmora::assistant

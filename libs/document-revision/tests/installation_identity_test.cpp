/*
 * Tests the identity file's format, the choice between keeping, adopting and minting an id, and
 * the process-wide cell. Format and choice are checked in the test process, with a temporary
 * folder and captured logs. The cell cannot be emptied once filled, so its checks are plain
 * functions returning bool, each run in a child process that reports through its exit code.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "velmora/document-revision/installation_identity.hpp"
#include "velmora/util-io/testing/log_capture.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"
#include "velmora/util-io/ulid.hpp"

namespace velmora::document_revision {
namespace {

using util_io::LogLevel;
using util_io::testing::LogCapture;
using util_io::testing::read_file;
using util_io::testing::TempDir;
using util_io::testing::write_file;

// Spelled out again rather than shared with the code, so that a change to the logged message fails
// a test.
constexpr std::string_view kWarnText =
    "document-revision: installation identity's machine binding no longer matches this machine "
    "(application data may have been copied or synced) — minting a fresh identity rather than "
    "risk two machines sharing one";

constexpr std::string_view kMachineId = "0123456789abcdef0123456789abcdef";

// The length check comes first, which keeps id[0] valid for an empty id.
bool is_installation_id(const std::string& id) {
  return id.size() == 8 && util_io::is_crockford_base32(id) && id[0] >= 'A' && id[0] <= 'Z';
}

// `binding_json` is pasted in as raw JSON: callers pass null, or a text with its quotes included.
std::string identity_file(std::string_view id, std::string_view binding_json) {
  return "{\n  \"installation_id\": \"" + std::string(id) + "\",\n  \"machine_binding\": " +
         std::string(binding_json) + "\n}";
}

TEST(InstallationIdentity, minted_ids_are_eight_crockford_characters_starting_with_a_letter) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string id = mint_installation_id();
    EXPECT_TRUE(is_installation_id(id)) << id;
    seen.insert(id);
  }
  // The set drops repeats, so 200 draws may hold up to nine before this fails.
  EXPECT_GT(seen.size(), 190u) << "ids carry 40 random bits";
}

TEST(InstallationIdentity, file_is_written_as_two_indented_keys_without_final_newline) {
  EXPECT_EQ(serialize_stored_identity({"KX4M9P2Q", "3f2a"}),
            "{\n  \"installation_id\": \"KX4M9P2Q\",\n  \"machine_binding\": \"3f2a\"\n}");
  EXPECT_EQ(serialize_stored_identity({"KX4M9P2Q", std::nullopt}),
            "{\n  \"installation_id\": \"KX4M9P2Q\",\n  \"machine_binding\": null\n}");
}

TEST(InstallationIdentity, file_reading_is_strict_about_keys_and_types) {
  struct Case {
    const char* text;
    std::optional<StoredIdentity> expected;
  };
  // Only structure and types are checked, not the form of the id: "1bad-form" is accepted. Unknown
  // keys such as "other" are skipped, while a repeated key is refused even if its first value was
  // null.
  const Case cases[] = {
      {R"({"installation_id": "AB", "machine_binding": "m"})", StoredIdentity{"AB", "m"}},
      {R"({"installation_id": "AB", "machine_binding": null})", StoredIdentity{"AB", {}}},
      {R"({"installation_id": "AB"})", StoredIdentity{"AB", {}}},
      {R"({"machine_binding": "m", "installation_id": "AB", "other": [1]})",
       StoredIdentity{"AB", "m"}},
      {R"({"installation_id": "1bad-form"})", StoredIdentity{"1bad-form", {}}},
      {R"({"installation_id": "AB", "installation_id": "CD"})", std::nullopt},
      {R"({"installation_id": "AB", "machine_binding": null, "machine_binding": "m"})",
       std::nullopt},
      {R"({"machine_binding": "m"})", std::nullopt},
      {R"({"installation_id": 12})", std::nullopt},
      {R"({"installation_id": "AB", "machine_binding": 5})", std::nullopt},
      {R"(["AB"])", std::nullopt},
      {"not json", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_stored_identity(c.text), c.expected) << c.text;
  }
}

// `temp` is declared before `dir`, which is built from it. The fixture does not create `dir`, so
// first-start tests begin without the folder.
class ResolveIdentity : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return dir / kIdentityFileName; }
  std::string file_text() const { return read_file(file()); }

  TempDir temp;
  std::filesystem::path dir = temp / "data";
  LogCapture logs;
};

TEST_F(ResolveIdentity, first_start_mints_and_creates_folder_and_file) {
  // Neither `dir` nor "nested" exists yet, so both levels have to be created.
  const std::string id = resolve_installation_id(dir / "nested", std::string("bind-1"));
  EXPECT_TRUE(is_installation_id(id)) << id;
  EXPECT_EQ(read_file(dir / "nested" / kIdentityFileName), identity_file(id, "\"bind-1\""));
  // A first start is normal and must not log the warning meant for copied data.
  EXPECT_EQ(logs.count(LogLevel::warn), 0u);
}

TEST_F(ResolveIdentity, first_start_without_binding_writes_null) {
  const std::string id = resolve_installation_id(dir, std::nullopt);
  EXPECT_EQ(file_text(), identity_file(id, "null"));
}

TEST_F(ResolveIdentity, stored_identity_is_kept_adopted_or_replaced) {
  struct Case {
    const char* name;
    std::string stored;
    std::optional<std::string> current;
    bool keeps_id;
    // A fresh id is known only after the call, so those rows cannot state the file's text in
    // advance.
    std::optional<std::string> file_after;  // none: a fresh id with the current binding
    std::size_t warnings;
  };
  const std::string unbound = identity_file("KEEPME12", "null");
  const std::string bound = identity_file("KEEPME12", "\"here\"");
  // A warning is expected only for a binding that names another machine. Unreadable JSON or a
  // missing id also costs the stored id, but silently. With no binding readable now, the file
  // stays as it was, bound or not.
  const Case cases[] = {
      {"same machine", bound, "here", true, bound, 0},
      {"unbound file adopts the binding", unbound, "here", true, bound, 0},
      {"unbound file, no binding readable", unbound, std::nullopt, true, unbound, 0},
      {"bound file, no binding readable", bound, std::nullopt, true, bound, 0},
      {"unknown keys are dropped only when the file is rewritten",
       R"({"installation_id": "KEEPME12", "x": 1})", "here", true, bound, 0},
      {"another machine's binding", identity_file("KEEPME12", "\"elsewhere\""), "here", false,
       std::nullopt, 1},
      {"not JSON", "{oops", "here", false, std::nullopt, 0},
      {"no installation id", R"({"machine_binding": "here"})", "here", false, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(file(), c.stored);
    // The capture is shared by the rows, so a warning from an earlier one would be counted again.
    logs.clear();
    const std::string id = resolve_installation_id(dir, c.current);
    if (c.keeps_id) {
      EXPECT_EQ(id, "KEEPME12");
    } else {
      EXPECT_TRUE(is_installation_id(id)) << id;
      EXPECT_NE(id, "KEEPME12");
    }
    // Used for rows that mint: "here" becomes a quoted JSON text, and no binding becomes null.
    const std::string binding_json = c.current ? "\"" + *c.current + "\"" : "null";
    EXPECT_EQ(file_text(), c.file_after.value_or(identity_file(id, binding_json)));
    EXPECT_EQ(logs.count(LogLevel::warn, std::string(kIdentityLogTarget)), c.warnings);
    if (c.warnings == 1) {
      EXPECT_EQ(logs.records().back().message, kWarnText);
    }
  }
}

TEST_F(ResolveIdentity, unwritable_folder_still_yields_an_id_each_start) {
  // A regular file in the folder's place makes both creating the folder and opening the identity
  // file fail, whatever rights the test runs with.
  write_file(dir, "a file where the folder should be");
  const std::string first = resolve_installation_id(dir, std::string("here"));
  const std::string second = resolve_installation_id(dir, std::string("here"));
  EXPECT_TRUE(is_installation_id(first));
  EXPECT_TRUE(is_installation_id(second));
  // Two equal ids would mean that the first one had been saved somewhere.
  EXPECT_NE(first, second) << "nothing could be saved, so the next start mints again";
}

// The identity cell lives for the process, so each case runs in a child process of its own.
bool init_loads_the_stored_id_once() {
  TempDir temp;
  write_file(temp / "a" / kIdentityFileName, identity_file("STORED01", "null"));
  write_file(temp / "b" / kIdentityFileName, identity_file("STORED02", "null"));
  // A machine id file ends in a newline, which the reader strips before it parses the 32
  // characters.
  write_file(temp / "machine-id", std::string(kMachineId) + "\n");
  // An injected path keeps the result independent of the host's own machine id.
  const MachineIdPaths machine{{temp / "machine-id"}};
  LogCapture logs;
  init_installer_id(temp / "a", machine);
  // The cell already holds STORED01, so this call must not switch it to STORED02.
  init_installer_id(temp / "b", machine);
  // The stored file had a null binding, so the first init is expected to rewrite it with the
  // binding derived from kMachineId while keeping the id.
  const std::string adopted =
      identity_file("STORED01", "\"" + *app_specific_machine_id(kMachineId) + "\"");
  return installer_id() == "STORED01" && installer_id() == "STORED01" &&
         read_file(temp / "a" / kIdentityFileName) == adopted &&
         logs.count(LogLevel::warn) == 0;
}

bool installer_id_before_init_stays_ephemeral() {
  TempDir temp;
  LogCapture logs;
  const std::string first = installer_id();
  const std::string second = installer_id();
  // Comes too late on purpose: the cell is filled, so init returns before it resolves anything and
  // "data" is never created.
  init_installer_id(temp / "data", MachineIdPaths{{}});
  const auto records = logs.records();
  const std::vector<std::pair<std::string, std::string>> fields{{"installer_id", first}};
  // Exactly one record for two installer_id() calls shows that the second read the cell instead of
  // minting again.
  const bool warned =
      records.size() == 1 && records[0].level == LogLevel::warn &&
      records[0].target == kIdentityLogTarget &&
      records[0].message ==
          "document-revision: installer_id() resolved before init_installer_id() ran — using "
          "an ephemeral id that will NOT persist past this process; every real app startup "
          "must call init_installer_id() before opening any project" &&
      records[0].fields == fields;
  return is_installation_id(first) && first == second && installer_id() == first && warned &&
         !std::filesystem::exists(temp / "data");
}

bool concurrent_first_calls_agree_on_one_id() {
  LogCapture logs;
  // Sized up front, so the slots never move while the threads write to them, and each thread has
  // one of its own.
  std::vector<std::string> seen(8);
  {
    // The jthreads join when this vector leaves its scope, so `seen` is complete before it is
    // compared.
    std::vector<std::jthread> threads;
    for (auto& slot : seen) {
      threads.emplace_back([&slot] { slot = installer_id(); });
    }
  }
  // Equal ids show that all threads got the same value; the single warning shows that only one of
  // them minted it.
  return std::all_of(seen.begin(), seen.end(), [&](const auto& id) { return id == seen[0]; }) &&
         logs.count(LogLevel::warn) == 1;
}

class IdentityCell : public ::testing::Test {
 protected:
  // The "threadsafe" style starts the test binary anew for the child instead of continuing from a
  // fork, so the cell is empty there whatever ran earlier in the parent.
  static void SetUpTestSuite() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(IdentityCell, init_loads_the_stored_id_once_for_the_whole_process) {
  // std::exit does not unwind the stack. The check is therefore a function of its own, whose
  // temporary folder and log capture are destroyed on return, before the exit.
  EXPECT_EXIT(std::exit(init_loads_the_stored_id_once() ? 0 : 1), ::testing::ExitedWithCode(0),
              "");
}

TEST_F(IdentityCell, installer_id_before_init_fixes_an_ephemeral_id_and_warns) {
  // Needs a process in which init has not run, or there would be neither an ephemeral id nor a
  // warning.
  EXPECT_EXIT(std::exit(installer_id_before_init_stays_ephemeral() ? 0 : 1),
              ::testing::ExitedWithCode(0), "");
}

TEST_F(IdentityCell, concurrent_first_calls_fill_the_cell_once) {
  // With a cell filled earlier the eight threads would only read it, and the race for the first
  // fill would go untested.
  EXPECT_EXIT(std::exit(concurrent_first_calls_agree_on_one_id() ? 0 : 1),
              ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace velmora::document_revision

// The spelling state while checks run: a long check holds nothing a suggestion needs, and checks
// of one language from several threads answer as one would. Debian's dictionaries, and a real
// pathological one for a check that takes its whole bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "velmora/command-api/spelling_ops.hpp"
#include "velmora/project-manager/paths.hpp"
#include "velmora/spelling/word_list.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::command_api {
namespace {

namespace fs = std::filesystem;
using util_io::testing::read_file;
using util_io::testing::TempDir;
using util_io::testing::write_file;

const fs::path kDebian = "/usr/share/hunspell";

// "en": compounds of "a" runs with a break at "c", on which Hunspell tries every split (a check
// of `slow_word` runs until its bound); "es": Debian's Spanish dictionary.
struct SlowEnglish {
  TempDir dir;
  SpellcheckState state;
  std::string slow_word;
  SlowEnglish() {
    write_file(dir / "en/en_US.aff", "SET UTF-8\nCOMPOUNDFLAG X\nCOMPOUNDMIN 1\nBREAK 1\nBREAK c\n");
    std::string dic = "9\nzed\n";
    for (int i = 1; i <= 8; ++i) dic += std::string(i, 'a') + "/X\n";
    write_file(dir / "en/en_US.dic", dic);
    fs::create_directories(dir / "es");
    fs::create_symlink(kDebian / "es_ES.aff", dir / "es/es_ANY.aff");
    fs::create_symlink(kDebian / "es_ES.dic", dir / "es/es_ANY.dic");
    state.record->lock_ignoring_poison()->builtin_dir = dir.path();
    for (int i = 0; i < 6; ++i) slow_word += std::string(20, 'a') + (i < 5 ? "bc" : "b");
  }
};

TEST(SpellingOps, SuggestionsAndListingsDoNotWaitForACheckInProgress) {
  SlowEnglish slow;
  ASSERT_TRUE(check_text(slow.state, {}, "zed", "en", false));  // both dictionaries loaded
  auto made = suggest(slow.state, "cancion", "es");
  ASSERT_TRUE(made);
  ASSERT_NE(std::find(made->begin(), made->end(), "canción"), made->end());

  std::atomic<bool> begun = false, ended = false;
  std::thread check([&] {
    begun = true;
    auto found = check_text(slow.state, {}, "zed " + slow.slow_word, "en", false);
    ended = true;
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 1u);  // the word that overran the bound
    EXPECT_EQ((*found)[0].text, slow.slow_word);
  });
  while (!begun) std::this_thread::yield();
  // The check runs for its whole bound (250 ms); a little way into it these answer meanwhile.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(suggest(slow.state, "cancion", "es"), made);
  EXPECT_TRUE(list_dictionary(slow.state));
  EXPECT_TRUE(available_languages(slow.state));
  EXPECT_FALSE(ended);
  check.join();
  EXPECT_TRUE(ended);
}

TEST(SpellingOps, ChecksOfOneLanguageFromSeveralThreadsAnswerAsOneCheckWould) {
  TempDir dir;
  fs::create_directories(dir / "en");
  fs::create_symlink(kDebian / "en_US.aff", dir / "en/en_US.aff");
  fs::create_symlink(kDebian / "en_US.dic", dir / "en/en_US.dic");
  SpellcheckState state;
  state.record->lock_ignoring_poison()->builtin_dir = dir.path();
  std::string text;
  for (int i = 0; i < 400; ++i) text += "The wrold was quiet, and she wrote hte letter. ";
  auto alone = check_text(state, {}, text, "en", false);
  ASSERT_TRUE(alone);
  ASSERT_EQ(alone->size(), 800u);

  // Every thread's check waits its turn; none is given up for finding the handle busy.
  std::vector<std::expected<std::vector<Misspelling>, CommandError>> answers(4);
  std::vector<std::thread> threads;
  for (auto& answer : answers) {
    threads.emplace_back([&] { answer = check_text(state, {}, text, "en", false); });
  }
  for (auto& t : threads) t.join();
  for (const auto& answer : answers) {
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->size(), alone->size());
    EXPECT_TRUE(*answer == *alone);
  }
}

// The word list holds one word a line: a word that would come back split (or cut) at the next
// open is refused before the file or the list in memory changes.
TEST(SpellingOps, AWordTheListFileCannotHoldAsOneLineIsRefused) {
  TempDir dir;
  BinderState binder;
  OpenBinder open;
  open.root = dir / "Novel.velmora";
  *binder.project.lock_ignoring_poison() = std::move(open);
  SpellcheckState state;
  const fs::path file = project_manager::custom_dictionary_path(dir / "Novel.velmora");
  ASSERT_TRUE(add_to_dictionary(binder, state, "Zorvath"));
  ASSERT_EQ(read_file(file), "Zorvath\n");

  const struct {
    std::string word, error;
  } cases[] = {
      {"Ana\nBel", "I/O error: word contains a line break"},
      {"Ana\r\nBel", "I/O error: word contains a line break"},
      {"Ana\rBel", "I/O error: word contains a line break"},
      {"Ana\n", "I/O error: word contains a line break"},
      {std::string("Ana\0Bel", 7), "I/O error: word contains a NUL character"},
  };
  for (const auto& c : cases) {
    auto added = add_to_dictionary(binder, state, c.word);
    ASSERT_FALSE(added) << c.error;
    EXPECT_EQ(added.error().message, c.error);
    EXPECT_EQ(added.error().kind, ErrorKind::internal);
  }
  EXPECT_EQ(read_file(file), "Zorvath\n");
  EXPECT_EQ(spelling::parse_word_list(read_file(file)), (std::set<std::string>{"Zorvath"}));
  EXPECT_EQ(*list_dictionary(state), (std::vector<std::string>{"Zorvath"}));
  // A word with spaces inside is one line, and kept.
  ASSERT_TRUE(add_to_dictionary(binder, state, "Ana Bel"));
  EXPECT_EQ(spelling::parse_word_list(read_file(file)), (std::set<std::string>{"Ana Bel", "Zorvath"}));
}

}  // namespace
}  // namespace velmora::command_api

// Hunspell through the bounded worker, with Debian's English and Spanish dictionaries.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "velmora/spelling/dictionary.hpp"
#include "velmora/spelling/speller.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::spelling {
namespace {

namespace fs = std::filesystem;
const fs::path kDebian = "/usr/share/hunspell";

TEST(HunspellDictionary, SpellsAndSuggestsWithTheRealDictionaries) {
  auto en = Dictionary::open(kDebian / "en_US.aff", kDebian / "en_US.dic");
  EXPECT_EQ(en->spell({"Hello", "wrold", "don't", "naive", "hello", "HELLO"}),
            (std::vector<bool>{true, false, true, true, true, true}));
  auto suggestions = en->suggest("wrold");
  ASSERT_TRUE(suggestions);
  EXPECT_NE(std::find(suggestions->begin(), suggestions->end(), "world"), suggestions->end());
  EXPECT_EQ(en->spell({}), std::vector<bool>{});

  auto es = Dictionary::open(kDebian / "es_ES.aff", kDebian / "es_ES.dic");
  EXPECT_EQ(es->spell({"niño", "canción", "cancion", "dámelo"}), (std::vector<bool>{true, true, false, true}));
  auto accents = es->suggest("cancion");
  ASSERT_TRUE(accents);
  EXPECT_NE(std::find(accents->begin(), accents->end(), "canción"), accents->end());
}

// The dictionaries spell contractions with the plain apostrophe (Italian has no conversion of
// its own); a writer's typographic one is checked as that, and keeps its form in suggestions.
TEST(HunspellDictionary, TypographicApostrophesAreCheckedAsPlainOnes) {
  auto it = Dictionary::open(kDebian / "it_IT.aff", kDebian / "it_IT.dic");
  EXPECT_EQ(it->spell({"dell\u2019anno", "l\u2019uomo", "dell'anno", "dell\u2019anmo"}),
            (std::vector<bool>{true, true, true, false}));
  auto en = Dictionary::open(kDebian / "en_US.aff", kDebian / "en_US.dic");
  EXPECT_EQ(en->spell({"couldn\u2019t", "I\u2019ve"}), (std::vector<bool>{true, true}));
  auto typographic = en->suggest("cuoldn\u2019t");
  ASSERT_TRUE(typographic);
  EXPECT_NE(std::find(typographic->begin(), typographic->end(), "couldn\u2019t"), typographic->end());
  auto plain = en->suggest("cuoldn't");
  ASSERT_TRUE(plain);
  EXPECT_NE(std::find(plain->begin(), plain->end(), "couldn't"), plain->end());
}

TEST(HunspellDictionary, MissingFilesLoadAnEmptyDictionary) {
  auto none = Dictionary::open("/nonexistent/x.aff", "/nonexistent/x.dic");
  EXPECT_EQ(none->spell({"word"}), std::vector<bool>{false});
}

// A real pathological dictionary: compounds of "a" runs with a break at "c" make Hunspell try
// every split, about 250 ms per part of the word below.
struct SlowDictionary {
  util_io::testing::TempDir dir;
  std::shared_ptr<Dictionary> dictionary;
  std::string slow_word;
  SlowDictionary() {
    util_io::testing::write_file(dir / "slow.aff", "SET UTF-8\nCOMPOUNDFLAG X\nCOMPOUNDMIN 1\nBREAK 1\nBREAK c\n");
    std::string dic = "9\nzed\n";
    for (int i = 1; i <= 8; ++i) dic += std::string(i, 'a') + "/X\n";
    util_io::testing::write_file(dir / "slow.dic", dic);
    dictionary = Dictionary::open(dir / "slow.aff", dir / "slow.dic");
    for (int i = 0; i < 6; ++i) slow_word += std::string(20, 'a') + (i < 5 ? "bc" : "b");
  }
};

using Clock = std::chrono::steady_clock;

TEST(HunspellDictionary, AWordThatOverrunsTheBoundIsGivenUpAndTheHandleStaysReserved) {
  SlowDictionary slow;
  auto started = Clock::now();
  EXPECT_EQ(slow.dictionary->spell({"zed", "x", slow.slow_word, "zed"}, kWordBound),
            (std::vector<bool>{true, false, false, false}));
  EXPECT_LT(Clock::now() - started, kWordBound + std::chrono::milliseconds(200));

  // The handle is still busy with the overrunning call: a long request gives up at once, a short
  // one after waiting the bound.
  started = Clock::now();
  EXPECT_EQ(slow.dictionary->spell(std::vector<std::string>(10, "zed"), kWordBound), std::vector<bool>(10, false));
  EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(100));
  started = Clock::now();
  EXPECT_EQ(slow.dictionary->spell({"zed"}, kWordBound), std::vector<bool>{false});
  EXPECT_LT(Clock::now() - started, kWordBound + std::chrono::milliseconds(200));

  // Once the call has returned (about 1.5 s, longer on a loaded machine) the handle answers
  // again; dropped while busy, it goes quietly.
  std::vector<bool> answered;
  for (const auto limit = Clock::now() + std::chrono::seconds(30); Clock::now() < limit;) {
    answered = slow.dictionary->spell({"zed", "aaa"}, kWordBound);
    if (answered == std::vector<bool>{true, true}) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(answered, (std::vector<bool>{true, true}));
  slow.dictionary->spell({slow.slow_word}, kWordBound);
  slow.dictionary.reset();
}

TEST(HunspellDictionary, SuggestionsMadeAheadWaitInABoundedQueueThatDropsTheOldest) {
  SlowDictionary slow;
  // The handle stays busy with an overrunning check while the words are queued.
  EXPECT_EQ(slow.dictionary->spell({slow.slow_word}, kWordBound), std::vector<bool>{false});
  std::vector<std::string> words;
  for (char a = 'd'; a <= 'z' && words.size() < kMaxQueuedAhead + 12; ++a) {
    for (char b = 'd'; b <= 'z' && words.size() < kMaxQueuedAhead + 12; ++b) words.push_back(std::string("ze") + a + b);
  }
  std::mutex mutex;
  std::condition_variable all_done;
  std::vector<std::string> made;
  for (const auto& w : words) {
    slow.dictionary->suggest_later(w, [&, w](std::vector<std::string>) {
      std::lock_guard lock(mutex);
      made.push_back(w);
      all_done.notify_all();
    });
  }
  std::unique_lock lock(mutex);
  ASSERT_TRUE(all_done.wait_for(lock, std::chrono::seconds(60), [&] { return made.size() == kMaxQueuedAhead; }));
  lock.unlock();
  // Nothing more comes once the queue has drained: the oldest twelve were dropped.
  EXPECT_EQ(slow.dictionary->spell({"zed"}, std::chrono::seconds(10)), std::vector<bool>{true});
  lock.lock();
  EXPECT_EQ(made, std::vector<std::string>(words.end() - kMaxQueuedAhead, words.end()));
}

TEST(Speller, SuggestionsComeFromASecondHandleAndAreMadeAhead) {
  auto en = Speller::open(kDebian / "en_US.aff", kDebian / "en_US.dic");
  const auto direct = Dictionary::open(kDebian / "en_US.aff", kDebian / "en_US.dic")->suggest("recieve");
  en->suggest_ahead({"recieve", "wrold"});
  EXPECT_EQ(en->suggest("recieve"), direct);
  EXPECT_EQ(en->suggest("recieve"), direct);  // now from the cache
  EXPECT_EQ(en->spell({"receive", "recieve"}), (std::vector<bool>{true, false}));

  // A check goes on while a pathological suggestion keeps the other handle busy.
  SlowDictionary slow;
  auto speller = Speller::open(slow.dir / "slow.aff", slow.dir / "slow.dic");
  EXPECT_EQ(speller->spell({"zed"}), std::vector<bool>{true});
  std::thread busy([&] { (void)speller->suggest(slow.slow_word, std::chrono::milliseconds(300)); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(speller->spell({"zed", "aaa"}), (std::vector<bool>{true, true}));
  busy.join();
}

TEST(Speller, AWordAskedWhileItsSuggestionsAreQueuedOrBeingMadeAheadGetsTheSameAnswer) {
  const std::vector<std::string> words = {"peolpe", "becuase", "thougth", "somthing", "mornign", "kitchin"};
  auto direct = Dictionary::open(kDebian / "en_US.aff", kDebian / "en_US.dic");
  std::vector<std::optional<std::vector<std::string>>> expected;
  for (const auto& w : words) expected.push_back(direct->suggest(w));

  auto en = Speller::open(kDebian / "en_US.aff", kDebian / "en_US.dic");
  en->suggest_ahead(words);
  en->suggest_ahead(words);  // already on their way: nothing more is queued
  // The last is still queued (it moves to the front), the first is being made or made; several
  // askers of one word share its answer.
  std::vector<std::optional<std::vector<std::string>>> last(3);
  std::vector<std::thread> askers;
  for (auto& answer : last) askers.emplace_back([&] { answer = en->suggest(words.back()); });
  EXPECT_EQ(en->suggest(words.front()), expected.front());
  for (auto& t : askers) t.join();
  for (const auto& answer : last) EXPECT_EQ(answer, expected.back());
  for (std::size_t i = 0; i < words.size(); ++i) EXPECT_EQ(en->suggest(words[i]), expected[i]) << words[i];
}

}  // namespace
}  // namespace velmora::spelling

// One language's spelling: a Hunspell handle that checks, and a second one, loading on its own
// worker from the start, that makes suggestions, so a slow suggestion never holds up a check
// and a check never holds up a suggestion. Checks run one at a time (each word's bound counts
// from when its own check begins, never from a wait behind another check). The words a check
// reports get their suggestions made ahead in the background, in text order (the writer's next
// click is likely one of them); a suggestion asked for meanwhile goes first. Thread-safe.
#pragma once

#include <chrono>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "velmora/spelling/dictionary.hpp"

namespace velmora::spelling {

// Suggestions kept per language; the oldest go first.
inline constexpr std::size_t kSuggestionCache = 2000;
// A check reporting more words than this makes none ahead (a page of another language).
inline constexpr std::size_t kMaxWordsAhead = 25;

class Speller {
 public:
  static std::shared_ptr<Speller> open(std::filesystem::path aff, std::filesystem::path dic);

  std::vector<bool> spell(const std::vector<std::string>& words, std::chrono::milliseconds bound = kWordBound) {
    std::lock_guard one_check(checking_);
    return checker_->spell(words, bound);
  }
  std::optional<std::vector<std::string>> suggest(const std::string& word,
                                                  std::chrono::milliseconds bound = std::chrono::seconds(2));
  void suggest_ahead(const std::vector<std::string>& words);

 private:
  Speller(std::filesystem::path aff, std::filesystem::path dic, std::shared_ptr<Dictionary> checker)
      : aff_(std::move(aff)), dic_(std::move(dic)), checker_(std::move(checker)) {}
  Dictionary& suggester();

  struct Cache {
    std::mutex mutex;
    std::map<std::string, std::vector<std::string>> by_word;
    std::list<std::string> order;  // oldest first
    void put(const std::string& word, std::vector<std::string> list);
  };

  std::filesystem::path aff_, dic_;
  std::shared_ptr<Dictionary> checker_;
  std::mutex checking_;
  std::mutex mutex_;
  std::shared_ptr<Dictionary> suggester_;
  std::shared_ptr<Cache> cache_ = std::make_shared<Cache>();
};

}  // namespace velmora::spelling

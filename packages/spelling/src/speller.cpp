/*
 * Makes suggestions on a second dictionary handle, so a slow one does not hold up checking, and
 * caches the finished lists by word. Lists made on request and lists queued ahead end up in the
 * same cache. The cache and the creation of the handle each have their own mutex.
 */
#include "velmora/spelling/speller.hpp"

#include <set>

namespace velmora::spelling {

std::shared_ptr<Speller> Speller::open(std::filesystem::path aff, std::filesystem::path dic) {
  auto checker = Dictionary::open(aff, dic);
  auto speller = std::shared_ptr<Speller>(new Speller(std::move(aff), std::move(dic), std::move(checker)));
  // The suggesting handle loads on its own worker meanwhile, so the first suggestion asked for
  // does not wait for the files to be read.
  (void)speller->suggester();
  return speller;
}

void Speller::Cache::put(const std::string& word, std::vector<std::string> list) {
  std::lock_guard lock(mutex);
  // The first list stored for a word stays. Returning here also keeps each word once in order, so
  // evicting from its front removes the oldest insertion, however recently it was read.
  if (by_word.contains(word)) return;
  by_word.emplace(word, std::move(list));
  order.push_back(word);
  while (order.size() > kSuggestionCache) {
    by_word.erase(order.front());
    order.pop_front();
  }
}

Dictionary& Speller::suggester() {
  std::lock_guard lock(mutex_);
  if (!suggester_) suggester_ = Dictionary::open(aff_, dic_, true);
  return *suggester_;
}

std::optional<std::vector<std::string>> Speller::suggest(const std::string& word, std::chrono::milliseconds bound) {
  {
    // The lock ends with this block, so the slow call below does not block other lookups or
    // callbacks. A missing result is not cached, and the next request tries again.
    std::lock_guard lock(cache_->mutex);
    if (auto it = cache_->by_word.find(word); it != cache_->by_word.end()) return it->second;
  }
  auto list = suggester().suggest(word, bound);
  if (list) cache_->put(word, *list);
  return list;
}

void Speller::suggest_ahead(const std::vector<std::string>& words) {
  // An overlong list is skipped whole, not shortened.
  if (words.empty() || words.size() > kMaxWordsAhead) return;
  std::vector<std::string> wanted;  // in text order, each word once
  {
    std::set<std::string> seen;
    std::lock_guard lock(cache_->mutex);
    for (const auto& w : words) {
      if (!cache_->by_word.contains(w) && seen.insert(w).second) wanted.push_back(w);
    }
  }
  Dictionary& maker = suggester();
  for (const auto& w : wanted) {
    // The callback captures the cache and the word, not the Speller.
    maker.suggest_later(w, [cache = cache_, w](std::vector<std::string> list) { cache->put(w, std::move(list)); });
  }
}

}  // namespace velmora::spelling

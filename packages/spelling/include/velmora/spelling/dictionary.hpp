// One loaded Hunspell dictionary. Stock Hunspell cannot be interrupted, so the handle lives on a
// worker thread of its own and every call waits for it at most a bound: a word whose check
// overruns it is given up (reported misspelt) while the handle stays reserved until the call
// returns; a later request finding it reserved waits the same bound and then gives up too. The
// handle is destroyed by its worker once the last owner has let go and no call runs. Words reach
// Hunspell with their typographic apostrophes made plain, as the dictionaries spell them.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::spelling {

inline constexpr std::chrono::milliseconds kWordBound{250};
// A request of more words than this does not wait for a handle still reserved by a call that
// overran: its words are given up at once.
inline constexpr std::size_t kMaxPendingWords = 9;
// Suggestion jobs made ahead that may wait at once (about two seconds of work).
inline constexpr std::size_t kMaxQueuedAhead = 64;

class Dictionary {
 public:
  // Hunspell reports no failure: damaged files load all the same. `load_on_worker`: the files
  // are read by the worker, the first call waiting for them.
  static std::shared_ptr<Dictionary> open(const std::filesystem::path& aff, const std::filesystem::path& dic,
                                          bool load_on_worker = false);
  ~Dictionary();
  Dictionary(const Dictionary&) = delete;
  Dictionary& operator=(const Dictionary&) = delete;

  // One answer per word: true when Hunspell accepts it. A word whose check overruns `bound`
  // (counted from its start, or from the request while the handle is reserved) is false, and so
  // is every word after it.
  std::vector<bool> spell(const std::vector<std::string>& words, std::chrono::milliseconds bound = kWordBound);
  // Hunspell's suggestions in its order, invalid UTF-8 dropped; none when the call overran.
  // Runs before the calls queued earlier; a word already queued by `suggest_later` (or being
  // made) is not made twice: that job moves to the front and its answer is shared.
  std::optional<std::vector<std::string>> suggest(const std::string& word,
                                                  std::chrono::milliseconds bound = std::chrono::seconds(2));
  // Queued behind the earlier calls; `store` runs on the worker with the suggestions. Nothing
  // is queued for a word whose suggestions are already queued or being made; with
  // `kMaxQueuedAhead` such jobs waiting, the oldest of them is dropped.
  void suggest_later(const std::string& word, std::function<void(std::vector<std::string>)> store);

  struct Core;

 private:
  explicit Dictionary(std::shared_ptr<Core> core) : core_(std::move(core)) {}
  std::shared_ptr<Core> core_;
};

}  // namespace velmora::spelling

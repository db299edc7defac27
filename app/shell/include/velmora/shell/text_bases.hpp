// The long texts pages sent last, kept so that the next call with the same text sends only the
// stretch that changed (a document's saves: see the page's `callWithText`). A call's "texts" entry
// {path, keep, length[, base, head, tail, insert]} names where in its arguments the text goes,
// the id it is kept under, and its length in UTF-16 code units; with `base`, the text is the
// first `head` and last `tail` units of the text kept under `base` around `insert`.
#pragma once

#include <cstddef>
#include <expected>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "velmora/app/json.hpp"

namespace velmora::shell {

using KeptText = std::shared_ptr<const std::string>;

// The answer to a call whose base is no longer kept: the page sends the whole text again.
inline constexpr std::string_view kTextBaseGone = "invoke refused: the text this call builds on is gone";

// Bounded by count and by bytes, the least recently used going first. Thread-safe: texts are
// kept and read where calls are read, their bases looked up on the window's main thread.
class TextBases {
 public:
  explicit TextBases(std::size_t max_texts = 16, std::size_t max_bytes = std::size_t{256} << 20)
      : max_texts_(max_texts), max_bytes_(max_bytes) {}

  void keep(const std::string& id, KeptText text);
  // Null when `id` is not kept (never, or let go).
  KeptText find(const std::string& id);

 private:
  struct Entry {
    std::string id;
    KeptText text;
  };
  std::mutex mutex_;
  std::list<Entry> order_;  // most recent first
  std::map<std::string, std::list<Entry>::iterator, std::less<>> by_id_;
  std::size_t bytes_ = 0;
  std::size_t max_texts_, max_bytes_;
};

// The bases a call's "texts" entries name, found before the call is taken; the id of the first
// one not kept when one is missing. Entries that are not objects or have no text `base` are
// left to `apply_texts`.
std::expected<std::map<std::string, KeptText>, std::string> find_bases(TextBases& bases, const app::Json& texts);

// Puts each text of `texts` into `args` (a base's text made whole, at a path that holds null) and
// keeps it under its id. The error text says which entry is wrong and how; `args` is then
// unusable.
std::expected<void, std::string> apply_texts(app::Json& args, const app::Json& texts,
                                             const std::map<std::string, KeptText>& found, TextBases& bases);

}  // namespace velmora::shell

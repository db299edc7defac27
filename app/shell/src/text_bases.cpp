/*
 * Rebuilds long texts in a call's arguments from small changes, so a caller need not send a whole
 * text again. TextBases keeps recent texts by id and drops the least recently used. find_bases()
 * must run first to fetch the bases the call names; apply_texts() then joins head, insert and
 * tail, checks the length, and stores the results as bases for later calls. Positions are counted
 * in UTF-16 code units while the texts are UTF-8, hence the conversions.
 */
#include "velmora/shell/text_bases.hpp"

#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "velmora/shell/call_text.hpp"

namespace velmora::shell {

namespace {

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The byte where `units` UTF-16 code units from the start of `text` end, or none when that falls
// inside a character or past the end. ASCII is skipped eight bytes at a time.
std::optional<std::size_t> bytes_from_start(std::string_view text, std::size_t units) {
  std::size_t i = 0;
  while (units > 0) {
    // Eight bytes with no high bit set are eight ASCII characters, and thus eight units.
    if (units >= 8 && i + 8 <= text.size()) {
      std::uint64_t word = 0;
      std::memcpy(&word, text.data() + i, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        i += 8;
        units -= 8;
        continue;
      }
    }
    if (i >= text.size()) return std::nullopt;
    const auto b = static_cast<unsigned char>(text[i]);
    if (is_continuation(b)) return std::nullopt;
    const std::size_t length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    // A four-byte character is a surrogate pair in UTF-16. In "é" followed by such a character,
    // one unit ends at byte 2 and three units at byte 6, while two units fall inside the pair and
    // give none.
    const std::size_t weight = length == 4 ? 2 : 1;
    if (weight > units || i + length > text.size()) return std::nullopt;  // half a pair, or cut short
    units -= weight;
    i += length;
  }
  return i;
}

// The byte where the last `units` code units of `text` begin, or none.
std::optional<std::size_t> bytes_from_end(std::string_view text, std::size_t units) {
  std::size_t i = text.size();
  while (units > 0) {
    if (i == 0) return std::nullopt;
    std::size_t start = i - 1;
    while (start > 0 && is_continuation(static_cast<unsigned char>(text[start]))) --start;
    const std::size_t weight = i - start == 4 ? 2 : 1;
    if (weight > units) return std::nullopt;
    units -= weight;
    i = start;
  }
  return i;
}

const std::string* text_member(const app::Json& entry, const char* key) {
  auto it = entry.find(key);
  return it != entry.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

std::optional<std::size_t> count_member(const app::Json& entry, const char* key) {
  auto it = entry.find(key);
  // A negative or fractional number counts as missing.
  if (it == entry.end() || !it->is_number_integer() || it->get<std::int64_t>() < 0) return std::nullopt;
  return static_cast<std::size_t>(it->get<std::int64_t>());
}

}  // namespace

void TextBases::keep(const std::string& id, KeptText text) {
  std::lock_guard lock(mutex_);
  if (auto it = by_id_.find(id); it != by_id_.end()) {
    // An id kept again replaces its old text, whose size must leave the total first.
    bytes_ -= it->second->text->size();
    order_.erase(it->second);
    by_id_.erase(it);
  }
  // The size has to be read before the move below empties text.
  bytes_ += text->size();
  order_.push_front({id, std::move(text)});
  by_id_.emplace(id, order_.begin());
  // The newest text stays even if it alone exceeds max_bytes_. With room for two, keeping a and b,
  // finding a, then keeping c drops b.
  while (order_.size() > 1 && (order_.size() > max_texts_ || bytes_ > max_bytes_)) {
    bytes_ -= order_.back().text->size();
    by_id_.erase(order_.back().id);
    order_.pop_back();
  }
}

KeptText TextBases::find(const std::string& id) {
  std::lock_guard lock(mutex_);
  auto it = by_id_.find(id);
  if (it == by_id_.end()) return nullptr;
  // Marks the text as most recently used; splice keeps list iterators valid, so by_id_ needs no
  // update.
  order_.splice(order_.begin(), order_, it->second);
  return it->second->text;
}

std::expected<std::map<std::string, KeptText>, std::string> find_bases(TextBases& bases, const app::Json& texts) {
  std::map<std::string, KeptText> found;
  if (!texts.is_array()) return found;
  for (const auto& entry : texts) {
    const std::string* base = entry.is_object() ? text_member(entry, "base") : nullptr;
    if (base == nullptr) continue;
    KeptText text = bases.find(*base);
    // The error is the bare id of the base that is not held.
    if (!text) return std::unexpected(*base);
    // Holding the shared pointer keeps the text alive even if it is evicted before apply_texts()
    // uses it.
    found.emplace(*base, std::move(text));
  }
  return found;
}

// Changes args in place, so after a failure some earlier texts may already be filled in, although
// none has been kept.
std::expected<void, std::string> apply_texts(app::Json& args, const app::Json& texts,
                                             const std::map<std::string, KeptText>& found, TextBases& bases) {
  if (!texts.is_array()) return std::unexpected(std::string("texts is not an array"));
  std::vector<std::pair<std::string, KeptText>> kept;
  for (std::size_t n = 0; n < texts.size(); ++n) {
    const app::Json& entry = texts[n];
    auto fail = [n](std::string why) { return std::unexpected("text " + std::to_string(n) + ": " + why); };
    if (!entry.is_object()) return fail("not an object");
    const std::string* keep = text_member(entry, "keep");
    const auto length = count_member(entry, "length");
    auto path = entry.find("path");
    if (keep == nullptr || keep->empty() || !length) return fail("needs keep and length");
    if (path == entry.end() || !path->is_array() || path->empty() || path->size() > kLiftedTextDepth) {
      return fail("path must name 1 to " + std::to_string(kLiftedTextDepth) + " keys");
    }
    app::Json* at = &args;
    for (const auto& key : *path) {
      // contains() is asked first because operator[] on a missing key would add it to the
      // arguments.
      if (!key.is_string() || !at->is_object() || !at->contains(key.get_ref<const std::string&>())) {
        return fail("path leads nowhere in the arguments");
      }
      at = &(*at)[key.get_ref<const std::string&>()];
    }
    std::string text;
    if (const std::string* base = text_member(entry, "base")) {
      const std::string* insert = text_member(entry, "insert");
      const auto head = count_member(entry, "head");
      const auto tail = count_member(entry, "tail");
      auto it = found.find(*base);
      if (it == found.end()) return fail("its base was not looked up");
      if (!at->is_null() || insert == nullptr || !head || !tail) return fail("a change needs null, head, tail and insert");
      const std::string& from = *it->second;
      const auto head_end = bytes_from_start(from, *head);
      const auto tail_start = bytes_from_end(from, *tail);
      // Head and tail may meet but not overlap. With base "Hello world", head 6, tail 0 and insert
      // "there", the result is "Hello there" and length must be 11.
      if (!head_end || !tail_start || *head_end > *tail_start) return fail("head and tail do not fit its base");
      text.reserve(*head_end + insert->size() + (from.size() - *tail_start));
      text.append(from, 0, *head_end).append(*insert).append(from, *tail_start);
    } else {
      if (!at->is_string()) return fail("a whole text needs a string");
      text = at->get_ref<const std::string&>();
    }
    if (utf16_length(text) != *length) return fail("its length is not " + std::to_string(*length));
    auto shared = std::make_shared<const std::string>(std::move(text));
    if (at->is_null()) *at = *shared;
    kept.emplace_back(*keep, std::move(shared));
  }
  // Kept only once every entry was good.
  for (auto& [id, text] : kept) bases.keep(id, std::move(text));
  return {};
}

}  // namespace velmora::shell

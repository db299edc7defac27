// Rhyme keys of one word: a consonant key (equal for full rhymes) and an assonant key (equal
// when the vowels from the stress onward agree). English keys come from the pronunciation pack's
// ARPAbet tails; Spanish keys from the written word by its stress and spelling rules.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/language-pack/key_map.hpp"
#include "velmora/language-pack/pack_engine.hpp"

namespace velmora::rhyme {

struct RhymeKeys {
  std::optional<std::string> consonant;
  std::optional<std::string> assonant;
  bool operator==(const RhymeKeys&) const = default;
};

// The loaded English pack: lower-cased word to an index into the tails. Never changed once built.
class RhymeMap {
 public:
  RhymeMap(language_pack::KeyMap keys, std::vector<std::string> tails)
      : keys_(std::move(keys)), tails_(std::move(tails)) {}
  // The tail of a lower-cased word; an index beyond the tails counts as absent.
  std::optional<std::string_view> tail_of(std::string_view lowered) const;
  std::size_t tail_count() const { return tails_.size(); }

 private:
  language_pack::KeyMap keys_;
  std::vector<std::string> tails_;
};

// Full Unicode lower-casing; nothing trimmed.
std::string lower(std::string_view word);

// The assonant key of an ARPAbet tail: the vowels from its last stressed vowel on, digits removed.
std::optional<std::string> assonant_of_tail(std::string_view tail);
RhymeKeys english_rhyme_keys(const RhymeMap* map, std::string_view word);
RhymeKeys spanish_rhyme_keys(std::string_view word);

using RhymeEngine = language_pack::PackEngine;

// Holds the engine's lock only to copy the language and take the pack; keys without it.
// A poisoned lock is the error "internal state lock poisoned".
std::expected<RhymeKeys, std::string> rhyme_key(RhymeEngine& engine, std::string_view word);

}  // namespace velmora::rhyme

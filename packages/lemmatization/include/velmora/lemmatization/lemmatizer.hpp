// Lemma lookups on a loaded pack: English words directly, Spanish words also through their
// enclitic-stripped and accent-free stems. A word the pack cannot place comes back unchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "velmora/language-pack/key_map.hpp"
#include "velmora/language-pack/pack_engine.hpp"

namespace velmora::lemmatization {

// The loaded pack; never changed once built (its lemma set is filled once, on first need).
class LemmaMap {
 public:
  LemmaMap(language_pack::KeyMap keys, std::vector<std::string> lemmas)
      : keys_(std::move(keys)), lemmas_(std::move(lemmas)) {}
  // The lemma of a known key; an index beyond the lemma list counts as absent.
  std::optional<std::string_view> lemma_of(std::string_view key) const;
  bool is_lemma(const std::string& word) const;
  std::size_t lemma_count() const { return lemmas_.size(); }

 private:
  language_pack::KeyMap keys_;
  std::vector<std::string> lemmas_;
  mutable std::once_flag set_once_;
  mutable std::unordered_set<std::string_view> lemma_set_;
};

// Full Unicode lower-casing.
std::string lower(std::string_view word);

std::optional<std::string> strip_enclitic(std::string_view word, std::string_view suffix);
std::vector<std::string> accent_variants(std::string_view stem);
// The Spanish candidates of a lower-cased word, in search order, without repeats.
std::vector<std::string> spanish_candidates(std::string_view lowered);

std::string lookup_lemma(const LemmaMap& map, std::string_view word);
std::string lookup_lemma_es(const LemmaMap& map, std::string_view word);

using LemmatizerEngine = language_pack::PackEngine;

// One hold of the engine's lock for the language and the pack; the lookups run without it.
// A poisoned lock is the error "internal state lock poisoned".
std::expected<std::string, std::string> lemmatize_word(LemmatizerEngine& engine, std::string_view word);
std::expected<std::vector<std::string>, std::string> lemmatize_tokens(LemmatizerEngine& engine,
                                                                      const std::vector<std::string>& tokens);

}  // namespace velmora::lemmatization

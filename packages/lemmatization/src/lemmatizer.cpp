/*
 * Turns words into lemmas. A batch takes the map and the language under one lock, then looks up
 * each token without it. A word is lower-cased and tried as a key; for Spanish, a miss leads on to
 * stems with their enclitic pronouns cut off, tried in a fixed order until one is a known key or
 * is itself a lemma.
 */
#include "velmora/lemmatization/lemmatizer.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>

namespace velmora::lemmatization {

namespace {

constexpr std::array<std::string_view, 14> kDoubleEnclitics = {
    "selas", "selos", "melas", "melos", "telas", "telos", "sela", "selo", "mela", "melo", "tela", "telo", "nosla", "noslo"};
constexpr std::array<std::string_view, 11> kSingleEnclitics = {"nos", "las", "los", "les", "me", "te",
                                                               "se",  "lo",  "la",  "le",  "os"};
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kAccents = {
    {{"á", "a"}, {"é", "e"}, {"í", "i"}, {"ó", "o"}, {"ú", "u"}}};

void append_all(std::vector<std::string>& out, std::vector<std::string> more) {
  for (auto& s : more) out.push_back(std::move(s));
}

std::shared_ptr<const LemmaMap> loaded_map(const language_pack::PackRecord& record) {
  // The cast is unchecked: it relies on `loaded` holding nothing but a LemmaMap, as load_lemma_map
  // stores. Null stays null and means no pack.
  return std::static_pointer_cast<const LemmaMap>(record.loaded);
}

std::string lemmatize_with(const LemmaMap* map, bool spanish, std::string_view word) {
  if (map == nullptr) return std::string(word);
  return spanish ? lookup_lemma_es(*map, word) : lookup_lemma(*map, word);
}

}  // namespace

std::optional<std::string_view> LemmaMap::lemma_of(std::string_view key) const {
  auto index = keys_.get(key);
  if (!index || *index >= lemmas_.size()) return std::nullopt;
  return std::string_view(lemmas_[*index]);
}

bool LemmaMap::is_lemma(const std::string& word) const {
  // Threads share one const map, so the set is built under call_once. Its views point into
  // lemmas_, which must not change afterwards.
  std::call_once(set_once_, [this] {
    lemma_set_.reserve(lemmas_.size());
    for (const auto& lemma : lemmas_) lemma_set_.insert(lemma);
  });
  return lemma_set_.contains(word);
}

std::string lower(std::string_view word) {
  auto text = icu::UnicodeString::fromUTF8(icu::StringPiece(word.data(), static_cast<int32_t>(word.size())));
  // The root locale keeps the result independent of the host's language settings, such as Turkish
  // rules for "I".
  text.toLower(icu::Locale::getRoot());
  std::string out;
  text.toUTF8String(out);
  return out;
}

std::optional<std::string> strip_enclitic(std::string_view word, std::string_view suffix) {
  const std::string w = lower(word);
  const std::string s = lower(suffix);
  // The strict size test means a stem is never empty: "darlo" without "lo" gives "dar", but "lo"
  // alone gives nothing.
  if (w.size() > s.size() && w.ends_with(s)) return w.substr(0, w.size() - s.size());
  return std::nullopt;
}

std::vector<std::string> accent_variants(std::string_view stem) {
  std::vector<std::string> out{std::string(stem)};
  // Each variant drops one accent, at its first occurrence only; a stem with two different accents
  // gets two variants, each keeping the other accent.
  for (const auto& [accented, plain] : kAccents) {
    const auto at = stem.find(accented);
    if (at == std::string_view::npos) continue;
    std::string variant(stem);
    variant.replace(at, accented.size(), plain);
    out.push_back(std::move(variant));
  }
  return out;
}

// "vámonos" matches "nos" and then "os", giving vámo, vamo, vámos, vamos, vámon, vamon. The order
// matters because the first hit wins.
std::vector<std::string> spanish_candidates(std::string_view lowered) {
  std::vector<std::string> all;
  for (auto suffix : kDoubleEnclitics) {
    if (auto stem = strip_enclitic(lowered, suffix)) append_all(all, accent_variants(*stem));
  }
  for (auto suffix : kSingleEnclitics) {
    auto stem = strip_enclitic(lowered, suffix);
    if (!stem) continue;
    append_all(all, accent_variants(*stem));
    // Verbs in -mos lose their s before "nos", so it is put back: "vámo" also yields "vamos".
    if (suffix == "nos") append_all(all, accent_variants(*stem + "s"));
    if (stem->size() > 1 && stem->ends_with('s')) append_all(all, accent_variants(stem->substr(0, stem->size() - 1)));
  }
  std::vector<std::string> unique;
  std::unordered_set<std::string> seen;
  for (auto& candidate : all) {
    if (seen.insert(candidate).second) unique.push_back(std::move(candidate));
  }
  return unique;
}

std::string lookup_lemma(const LemmaMap& map, std::string_view word) {
  if (auto lemma = map.lemma_of(lower(word))) return std::string(*lemma);
  return std::string(word);
}

std::string lookup_lemma_es(const LemmaMap& map, std::string_view word) {
  const std::string lowered = lower(word);
  if (auto lemma = map.lemma_of(lowered)) return std::string(*lemma);
  // Each candidate is tried both ways before the next. "darlo" can so resolve to "dar" when "dar"
  // is in the lemma list but is not a key.
  for (const auto& candidate : spanish_candidates(lowered)) {
    if (auto lemma = map.lemma_of(candidate)) return std::string(*lemma);
    if (map.is_lemma(candidate)) return candidate;
  }
  return std::string(word);
}

std::expected<std::string, std::string> lemmatize_word(LemmatizerEngine& engine, std::string_view word) {
  auto tokens = lemmatize_tokens(engine, {std::string(word)});
  if (!tokens) return std::unexpected(tokens.error());
  // One token in gives exactly one result out, so front() exists.
  return std::move(tokens->front());
}

std::expected<std::vector<std::string>, std::string> lemmatize_tokens(LemmatizerEngine& engine,
                                                                      const std::vector<std::string>& tokens) {
  std::shared_ptr<const LemmaMap> map;
  bool spanish = false;
  {
    auto held = engine.lock();
    if (!held) return std::unexpected(held.error().message());
    // Map and language come from the same hold, so a reload cannot mix them, and the shared
    // pointer keeps this pack alive for the whole batch.
    map = loaded_map(**held);
    spanish = (*held)->config.lang == "es";
  }
  std::vector<std::string> out;
  out.reserve(tokens.size());
  for (const auto& token : tokens) out.push_back(lemmatize_with(map.get(), spanish, token));
  return out;
}

}  // namespace velmora::lemmatization

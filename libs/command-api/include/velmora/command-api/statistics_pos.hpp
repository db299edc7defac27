// The part-of-speech engine as the statistics see it: an install status and a tagger over whole
// sentences. The writing aids own the real engine (one per language, shared with their own
// commands); implementations guard their data with their own read-write lock, so one engine may
// be asked from several threads at once.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::command_api {

struct PosStatus {
  enum class Kind { not_installed, downloading, indexing, ready, error };
  Kind kind = Kind::not_installed;
  double progress = 0.0;  // downloading
  std::string message;    // error
};

enum class UposTag { ADJ, ADV, NOUN, VERB, PRON, DET, ADP, AUX, CCONJ, SCONJ, NUM, PART, INTJ, PUNCT, SYM, X, GERUND };

struct TaggedToken {
  std::string text;
  std::optional<UposTag> tag;
  bool is_adverb_heuristic = false;
  bool is_gerund = false;
};

using PosSentence = std::vector<std::string>;
using TaggedSentence = std::vector<TaggedToken>;

class PosEngine {
 public:
  virtual ~PosEngine() = default;
  // Read-locks the engine.
  virtual PosStatus status() const = 0;
  // One tagged token per input token, sentence by sentence, in order. Fails (with the reason)
  // when the engine's lock is poisoned or its data cannot be used.
  virtual std::expected<std::vector<TaggedSentence>, std::string> tag(
      const std::vector<PosSentence>& sentences) const = 0;
};

inline PosStatus pos_status(const PosEngine& engine) { return engine.status(); }

inline std::expected<std::vector<TaggedSentence>, std::string> tag_sentence(
    const PosEngine& engine, const std::vector<PosSentence>& sentences) {
  if (sentences.empty()) return std::vector<TaggedSentence>{};
  return engine.tag(sentences);
}

// The engine of a language code: exactly "en" the English one, exactly "es" the Spanish one;
// any other code, of any length or case, none.
template <class Handle>
std::optional<Handle> engine_for_lang(std::string_view code, const Handle& english, const Handle& spanish) {
  if (code == "en") return english;
  if (code == "es") return spanish;
  return std::nullopt;
}

}  // namespace velmora::command_api

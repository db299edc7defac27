// The part-of-speech tagger: an averaged-perceptron model (weights over 14 feature keys, a tag
// dictionary consulted first), its tags mapped to universal tags, and the adverb and gerund
// marks read from a token's ending, with or without a model.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "velmora/language-pack/pack_engine.hpp"

namespace velmora::pos {

enum class Upos { ADJ, ADV, NOUN, VERB, PRON, DET, ADP, AUX, CCONJ, SCONJ, NUM, PART, INTJ, PUNCT, SYM, X };
std::string_view upos_name(Upos tag);

// The loaded model; never changed once built.
struct PosModel {
  std::vector<std::string> classes;  // file order: decides ties
  std::string lang;
  std::unordered_map<std::string, std::string> tags;
  std::unordered_map<std::string, std::vector<std::pair<std::string, double>>> weights;
  // A class name's position in `classes` (the last, when a name repeats), so scores add up in a
  // flat array.
  std::unordered_map<std::string, std::size_t> class_index;
};

// The model file "<lang>.pos.json": {"weights":{feature:{tag:number}},"classes":[…],"tags":{word:tag}}.
// The JSON reader's description on failure.
std::expected<PosModel, std::string> parse_weights_file(std::string_view text, std::string lang);

// The 14 feature keys of position i, given the tags chosen for the two tokens before it.
std::vector<std::string> feature_keys(const std::vector<std::string>& words, std::size_t i, const std::string& prev,
                                      const std::string& prev2);
// The highest score over the classes, ties to the later class; "NN" without classes.
std::string choose_tag(const PosModel& model, const std::vector<std::string>& keys);
// The model's tag names for a sentence.
std::vector<std::string> tag_words(const PosModel& model, const std::vector<std::string>& words);
Upos map_tag(std::string_view lang, std::string_view tag);

bool adverb_mark(std::string_view lang, std::string_view token);
bool gerund_mark(std::string_view lang, std::string_view token);

struct PosToken {
  std::string word;
  std::optional<Upos> upos;
  bool is_adverb_heuristic = false;
  bool is_gerund = false;
  bool operator==(const PosToken&) const = default;
};

using PosTagger = language_pack::PackEngine;
using PosSentences = std::vector<std::vector<std::string>>;

// Holds the engine's lock one sentence at a time. Only a poisoned lock fails it
// ("internal state lock poisoned").
std::expected<std::vector<std::vector<PosToken>>, std::string> tag_sentence(PosTagger& engine,
                                                                           const PosSentences& sentences);
std::expected<language_pack::EngineStatus, std::string> pos_status(PosTagger& engine);

}  // namespace velmora::pos

// Builders of the thesaurus and lemmatiser packs from open data that Debian ships (SOURCES.md
// beside this folder names each source and its licence):
//   - the English thesaurus from WordNet's database files (senses, definitions, antonyms);
//   - a thesaurus from a MyThes data file (senses with synonyms; Spanish);
//   - a lemma pack from a Hunspell dictionary's expanded word forms (unmunch) and the stems
//     Hunspell gives for them, with WordNet's exception lists first for English.
// The outputs are exactly what the packs' engines read: "<lang>_dict.jsonl.gz" and
// "<lang>.lemma.tar.gz" (holding "<lang>.lemma.fst" and "<lang>.lemmas.json"), and
// "en.rhyme.tar.gz" (holding "en.rhyme.fst" and "en.rhyme.json") from festlex-cmu, and the
// tagger models "en.pos.json" (from npm natural's lexicon) and "es.pos.json" (from es_ES's flags).
#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::pack_builder {

struct Sense {
  std::optional<std::string> pos, definition;
  std::vector<std::string> synonyms, antonyms;
};
using Thesaurus = std::map<std::string, std::vector<Sense>>;  // headword → senses, in order

std::expected<Thesaurus, std::string> read_wordnet(const std::filesystem::path& dir);
std::expected<Thesaurus, std::string> read_mythes(const std::filesystem::path& dat);
// One JSON line per headword: {"word":…,"senses":[{"pos":…,"definition":…,"synonyms":[…],"antonyms":[…]}]}
std::string thesaurus_jsonl(const Thesaurus& thesaurus);

// form (lower-cased) → lemma, only where the two differ; exceptions win over stems.
using LemmaPairs = std::vector<std::pair<std::string, std::string>>;
std::expected<LemmaPairs, std::string> read_wordnet_exceptions(const std::filesystem::path& dir);
std::expected<LemmaPairs, std::string> hunspell_lemmas(const std::filesystem::path& aff, const std::filesystem::path& dic,
                                                       const std::filesystem::path& forms);
// The two files of a lemma pack: the key map and the JSON array of lemmas.
struct LemmaPack {
  std::string fst, lemmas_json;
};
LemmaPack lemma_pack(const LemmaPairs& pairs);

// The English rhyme pack from Festival's CMU lexicon: word → the ARPAbet tail from its last
// primary-stressed vowel (else secondary, else last vowel); the first entry of a word wins.
using RhymePairs = std::vector<std::pair<std::string, std::string>>;
std::optional<std::string> rhyme_tail(const std::vector<std::string>& phonemes);
std::expected<RhymePairs, std::string> read_festival_cmu(const std::filesystem::path& lexicon);
struct RhymePack {
  std::string fst, tails_json;
};
RhymePack rhyme_pack(const RhymePairs& pairs);

// The English tagger model ("en.pos.json", the tagger's weights file) from a tagged lexicon:
// a JSON object of word → its Penn tags, the most frequent first (npm natural's
// lexicon_from_posjs.json).
std::expected<std::string, std::string> pos_model_from_lexicon(std::string_view lexicon_json);

// The Spanish tagger model ("es.pos.json", universal tags) from the es_ES Hunspell dictionary's
// affix flags and a closed-class list: lines "TAG: words" (always TAG), "TAG? words" (scored,
// TAG by default) and "TAG? words after PREV…" (TAG after a PREV tag); "#" starts a comment.
std::expected<std::string, std::string> spanish_pos_model(const std::filesystem::path& aff, const std::filesystem::path& dic,
                                                          std::string_view closed_classes);

std::expected<std::string, std::string> gzip_bytes(std::string_view bytes);
std::expected<std::string, std::string> tar_gz(const std::vector<std::pair<std::string, std::string>>& files);

}  // namespace velmora::pack_builder

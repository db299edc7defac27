// The English tagger model from a tagged lexicon (npm `natural`'s lexicon_from_posjs.json: word →
// its Penn tags, the most frequent first). With no tagged corpus to train on, the model is the
// lexicon's most frequent tag for every word it knows (its tag dictionary, which the tagger uses
// without scoring, capitalised forms added for sentence starts) and, for words it does not know,
// weights from their ending (how the lexicon's words with the same last three letters are
// tagged), a capital letter (proper nouns) and a digit (numbers).
#include <map>
#include <set>

#include "velmora/pack-builder/builders.hpp"
#include "pos_model_json.hpp"
#include "velmora/util-io/json_reader.hpp"
#include "velmora/util-io/json_writer.hpp"
#include "velmora/util-io/utf8.hpp"

namespace velmora::pack_builder {

namespace json = util_io::json;

namespace {

// The classes in the order that decides ties: NN last, so a word without any evidence is a noun.
const std::vector<std::string>& penn_classes() {
  static const std::vector<std::string> classes = {
      "NNP", "NNPS", "NNS", "VB", "VBD", "VBG", "VBN", "VBP", "VBZ", "JJ", "JJR", "JJS", "RB", "RBR", "RBS", "WRB", "PRP",
      "PRP$", "WP", "WP$", "DT", "PDT", "WDT", "IN", "MD", "CC", "CD", "RP", "TO", "UH", ",", ".", ":", "-LRB-", "-RRB-",
      "``", "''", "$", "SYM", "EX", "FW", "LS", "POS", "#", "NN"};
  return classes;
}

std::string suffix3(std::string_view word) {
  std::vector<std::size_t> starts;
  for (std::size_t pos = 0; pos < word.size();) {
    starts.push_back(pos);
    (void)util_io::next_code_point(word, pos);
  }
  return std::string(starts.size() < 3 ? word : word.substr(starts[starts.size() - 3]));
}

void append_weights(std::string& out, bool& first, const std::string& key, const std::map<std::string, double>& weights) {
  out += first ? "" : ",";
  first = false;
  json::append_string(out, key);
  out += ":{";
  bool inner = true;
  for (const auto& [tag, w] : weights) {
    out += inner ? "" : ",";
    inner = false;
    json::append_string(out, tag);
    out += ":" + json::format_f64(w);
  }
  out += "}";
}

}  // namespace

std::expected<std::string, std::string> pos_model_from_lexicon(std::string_view lexicon_json) {
  auto value = json::parse(lexicon_json);
  if (!value) return std::unexpected("lexicon: " + value.error().message());
  auto lexicon = json::get_map(*value, json::get_string_list);
  if (!lexicon) return std::unexpected("lexicon: " + lexicon.error().message());
  const std::set<std::string> known(penn_classes().begin(), penn_classes().end());

  // The most frequent tag ("VBG|NN" counts as its first part), where it is a Penn tag.
  std::map<std::string, std::string> tags;
  for (const auto& [word, list] : *lexicon) {
    if (word.empty() || list.empty()) continue;
    std::string tag = list.front().substr(0, list.front().find('|'));
    if (known.contains(tag)) tags.emplace(word, std::move(tag));
  }
  std::map<std::string, std::map<std::string, std::size_t>> endings;
  for (const auto& [word, tag] : tags) ++endings[suffix3(word)][tag];
  for (const auto& [word, tag] : std::map(tags)) {
    if (word[0] >= 'a' && word[0] <= 'z') tags.emplace(std::string(1, static_cast<char>(word[0] - 'a' + 'A')) + word.substr(1), tag);
  }

  std::string out = "{\"weights\":{";
  bool first = true;
  for (const auto& [ending, counts] : endings) {
    std::size_t total = 0;
    for (const auto& [tag, n] : counts) total += n;
    if (total < 5) continue;  // too few words to say anything
    std::map<std::string, double> weights;
    for (const auto& [tag, n] : counts)
      if (n * 10 >= total) weights[tag] = static_cast<double>(n) / static_cast<double>(total);
    append_weights(out, first, "i suffix " + ending, weights);
  }
  for (char c = 'A'; c <= 'Z'; ++c) append_weights(out, first, std::string("i pref1 ") + c, {{"NNP", 1.0}});
  for (char c = '0'; c <= '9'; ++c) append_weights(out, first, std::string("i pref1 ") + c, {{"CD", 2.0}});
  out += "},";
  append_classes_and_tags(out, penn_classes(), tags);
  return out;
}

}  // namespace velmora::pack_builder

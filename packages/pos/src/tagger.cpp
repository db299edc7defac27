/*
 * Tags words with an averaged-perceptron model and marks adverbs and gerunds by their endings.
 * tag_sentence is the entry for callers: under the engine's lock it runs tag_words, which takes a
 * tag from the dictionary or else builds feature keys and lets choose_tag add up their weights;
 * map_tag then turns the model's tag names into universal ones. Tagging runs left to right, since
 * the keys of a word hold the two tags chosen before it. The feature key texts must match the keys
 * in the model file byte for byte, or their weights are silently not found.
 */
#include "velmora/pos/tagger.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <array>
#include <map>
#include <memory>
#include <unordered_set>

#include "velmora/util-io/json_reader.hpp"
#include "velmora/util-io/utf8.hpp"

namespace velmora::pos {

namespace json = util_io::json;

namespace {

// Byte offsets where each Unicode scalar value of `text` starts.
std::vector<std::size_t> starts(std::string_view text) {
  std::vector<std::size_t> out;
  for (std::size_t pos = 0; pos < text.size();) {
    out.push_back(pos);
    (void)util_io::next_code_point(text, pos);
  }
  return out;
}

bool ascii(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

// The last three scalar values, or the whole text when it has fewer. For "áéíóú" the starts are 0,
// 2, 4, 6, 8, so the cut falls at byte 4 and gives "íóú"; cutting three bytes off the end would
// split a character.
std::string suffix(std::string_view text) {
  if (ascii(text)) return std::string(text.size() < 3 ? text : text.substr(text.size() - 3));
  const auto at = starts(text);
  if (at.size() < 3) return std::string(text);
  return std::string(text.substr(at[at.size() - 3]));
}

std::string first_char(std::string_view text) {
  if (ascii(text)) return std::string(text.substr(0, 1));
  const auto at = starts(text);
  if (at.empty()) return {};
  // With a single character there is no second start, so the whole text is taken.
  return std::string(text.substr(0, at.size() > 1 ? at[1] : text.size()));
}

std::string lower(std::string_view word) {
  if (ascii(word)) {
    std::string out(word);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  // Non-ASCII text goes through ICU with the root locale, so the result does not depend on the
  // language settings of the machine.
  auto text = icu::UnicodeString::fromUTF8(icu::StringPiece(word.data(), static_cast<int32_t>(word.size())));
  text.toLower(icu::Locale::getRoot());
  std::string out;
  text.toUTF8String(out);
  return out;
}

using Set = std::unordered_set<std::string_view>;

// The entries are views of string literals, which live as long as the program. They must be lower
// case, because adverb_mark looks words up after lowering them.
const Set& english_adverb_exceptions() {
  static const Set set{"only",  "family", "friendly", "early",  "likely", "lonely", "lively", "lovely", "ugly",
                       "silly", "holy",   "belly",    "bully",  "curly",  "burly",  "gnarly", "surly",  "twirly",
                       "pearly", "barely", "fairly",  "nearly", "really", "yearly", "nelly",  "molly",  "polly",
                       "holly", "lily",   "emily",    "rally",  "bally",  "dally",  "tally",  "sally",  "valley"};
  return set;
}

const Set& english_gerund_exceptions() {
  static const Set set{
      "thing",     "king",       "ring",       "sing",        "wing",      "spring",    "string",   "bring",
      "during",    "ceiling",    "evening",    "morning",     "nothing",   "something", "anything", "everything",
      "viking",    "sibling",    "pudding",    "wedding",     "offspring", "icing",     "banking",  "clothing",
      "funding",   "housing",    "farming",    "booking",     "camping",   "coding",    "cycling",  "duckling",
      "ducking",   "sting",      "swing",      "cling",       "fling",     "sling",     "ding",     "ping",
      "fitting",   "heading",    "shipping",   "shopping",    "sitting",   "standing",  "bearing",  "building",
      "clearing",  "coating",    "covering",   "crossing",    "drawing",   "finding",   "flooring", "following",
      "gathering", "greeting",   "handling",   "hearing",     "holding",   "keeping",   "landing",  "leading",
      "learning",  "leaving",    "listing",    "meaning",     "meeting",   "opening",   "painting", "parking",
      "passing",   "planning",   "playing",    "printing",    "reading",   "recording", "remaining", "roofing",
      "saving",    "saying",     "serving",    "setting",     "sharing",   "siding",    "skiing",   "spelling",
      "storing",   "stuffing",   "surrounding", "training",   "understanding", "warning", "washing", "welding",
      "wiring",    "working",    "writing"};
  return set;
}

const Set& spanish_adverb_exceptions() {
  static const Set set{"umente", "lamente", "clemente", "elemento"};
  return set;
}

const Set& spanish_gerund_exceptions() {
  static const Set set{"bando",  "blando",  "comando", "mando",   "cuando",   "segundo",  "mundo",  "fondo",
                       "redondo", "profundo", "rotundo", "orlando", "fernando", "alejandro", "cliente"};
  return set;
}

// Reads one feature's tag weights. Going through a map first leaves one entry per tag; the flat
// vector is then quick to walk when scores are added.
json::Result<std::vector<std::pair<std::string, double>>> read_tag_weights(const json::Value& v) {
  auto map = json::get_map(v, json::get_f64);
  if (!map) return std::unexpected(map.error());
  return std::vector<std::pair<std::string, double>>(map->begin(), map->end());
}

}  // namespace

std::string_view upos_name(Upos tag) {
  // Indexed by the enum's numeric value, so the order here must follow the declaration of Upos
  // exactly.
  static constexpr std::array<std::string_view, 16> kNames{"ADJ", "ADV",   "NOUN",  "VERB", "PRON", "DET",
                                                           "ADP", "AUX",   "CCONJ", "SCONJ", "NUM", "PART",
                                                           "INTJ", "PUNCT", "SYM",  "X"};
  return kNames[static_cast<std::size_t>(tag)];
}

std::expected<PosModel, std::string> parse_weights_file(std::string_view text, std::string lang) {
  auto value = json::parse(text);
  if (!value) return std::unexpected(value.error().message());
  PosModel model;
  model.lang = std::move(lang);
  // Read into ordered maps first, then moved into the hash maps that tagging looks up; the reserve
  // calls avoid rehashing on the way.
  std::map<std::string, std::vector<std::pair<std::string, double>>> weights;
  std::map<std::string, std::string> tags;
  auto read = json::read_object(
      *value, "struct WeightsFile",
      {json::required("weights", [&](const json::Value& v) { return json::assign(weights, json::get_map(v, read_tag_weights)); }),
       json::required("classes", [&](const json::Value& v) { return json::assign(model.classes, json::get_string_list(v)); }),
       json::required("tags", [&](const json::Value& v) { return json::assign(tags, json::get_map(v, json::get_string)); })});
  if (!read) return std::unexpected(read.error().message());
  model.weights.reserve(weights.size());
  for (auto& [key, per_tag] : weights) model.weights.emplace(key, std::move(per_tag));
  model.tags.reserve(tags.size());
  for (auto& [word, tag] : tags) model.tags.emplace(word, std::move(tag));
  // A repeated class overwrites its earlier position: classes A, B, A give A the index 2 and B the
  // index 1, and slot 0 of the scores stays unused.
  for (std::size_t c = 0; c < model.classes.size(); ++c) model.class_index[model.classes[c]] = c;
  return model;
}

namespace {

// The fourteen keys written into `out`, whose strings keep their buffers from one token to the
// next: tagging a sentence allocates almost nothing per token.
void fill_feature_keys(const std::vector<std::string>& words, std::size_t i, const std::string& prev,
                       const std::string& prev2, std::vector<std::string>& out) {
  static const std::string start = "-START-", start2 = "-START2-", end = "-END-";
  // Gives sentence markers for positions outside the sentence. The negative cases are tested
  // before the cast to an unsigned index; only -1 and -2 can occur, as the callers below reach
  // back two words at most.
  auto word_at = [&](std::ptrdiff_t j) -> const std::string& {
    if (j == -1) return start;
    if (j == -2) return start2;
    if (j >= static_cast<std::ptrdiff_t>(words.size())) return end;
    return words[static_cast<std::size_t>(j)];
  };
  const auto at = static_cast<std::ptrdiff_t>(i);
  const std::string& w = words[i];
  const std::string& before = word_at(at - 1);
  const std::string& two_before = word_at(at - 2);  // "-START-" for w1, "-START2-" for w0
  const std::string& after = word_at(at + 1);
  // Must equal the number of key() calls below: `key` writes to out[k++] without a bounds check,
  // and a surplus slot would keep a stale or empty key.
  out.resize(14);
  std::size_t k = 0;
  auto key = [&](std::string_view prefix, std::string_view a, std::string_view b = {}, bool two = false) {
    // Assigning into the existing string, rather than replacing it, is what keeps its buffer.
    std::string& s = out[k++];
    s.assign(prefix);
    s.append(a);
    // `two` is passed explicitly so that an empty second part still gets its separating space.
    // With prev "DT" and prev2 "-START-" the key becomes "i tag+i-2 tag DT -START-".
    if (two) s.append(" ").append(b);
  };
  key("bias", "");
  key("i suffix ", suffix(w));
  key("i pref1 ", first_char(w));
  key("i-1 tag ", prev);
  key("i-2 tag ", prev2);
  key("i tag+i-2 tag ", prev, prev2, true);
  key("i word ", w);
  key("i-1 tag+i word ", prev, w, true);
  key("i-1 word ", before);
  key("i-1 suffix ", suffix(before));
  key("i-2 word ", two_before);
  key("i+1 word ", after);
  key("i+1 suffix ", suffix(after));
  key("i+2 word ", word_at(at + 2));
}

}  // namespace

std::vector<std::string> feature_keys(const std::vector<std::string>& words, std::size_t i, const std::string& prev,
                                      const std::string& prev2) {
  std::vector<std::string> out;
  fill_feature_keys(words, i, prev, prev2, out);
  return out;
}

// Adds up the weights of the given keys for each class and returns the best class. Keys the model
// does not know add nothing.
std::string choose_tag(const PosModel& model, const std::vector<std::string>& keys) {
  if (model.classes.empty()) return "NN";
  // Scores by class position; a tag name outside the classes is never chosen, so it is not kept.
  thread_local std::vector<double> scores;
  // The buffer is shared by all calls on this thread, so it has to be sized to this model and
  // zeroed each time.
  scores.assign(model.classes.size(), 0.0);
  for (const auto& key : keys) {
    auto found = model.weights.find(key);
    if (found == model.weights.end()) continue;
    for (const auto& [tag, weight] : found->second) {
      auto c = model.class_index.find(tag);
      if (c != model.class_index.end()) scores[c->second] += weight;
    }
  }
  std::size_t best = 0;
  // Scores are read through class_index, not by c, so that repeated names share the one slot their
  // weights went to. `at` relies on class_index holding every class, as parse_weights_file
  // ensures.
  double best_score = scores[model.class_index.at(model.classes[0])];
  for (std::size_t c = 1; c < model.classes.size(); ++c) {
    const double s = scores[model.class_index.at(model.classes[c])];
    // `>=` lets a later class win a tie: with VB 1, NN 1, JJ 0 the choice moves from VB to NN and
    // stays there. When no key matches, every score is 0 and the last class is returned.
    if (s >= best_score) {
      best = c;
      best_score = s;
    }
  }
  return model.classes[best];
}

// Returns one tag per word in the same order, which tag_sentence relies on when it pairs tags with
// tokens by index.
std::vector<std::string> tag_words(const PosModel& model, const std::vector<std::string>& words) {
  std::vector<std::string> out;
  out.reserve(words.size());
  std::string prev = "-START-", prev2 = "-START2-";
  // Kept per thread for its string buffers; fill_feature_keys overwrites all of its slots before
  // they are read.
  thread_local std::vector<std::string> keys;
  for (std::size_t i = 0; i < words.size(); ++i) {
    auto known = model.tags.find(words[i]);
    std::string tag;
    if (known != model.tags.end()) {
      // The dictionary's tag is taken as it stands, even if it is not among the classes, and no
      // scores are computed. The lookup is case-sensitive.
      tag = known->second;
    } else {
      fill_feature_keys(words, i, prev, prev2, keys);
      tag = choose_tag(model, keys);
    }
    // prev must move into prev2 before it is overwritten, and tag is copied into prev before it is
    // moved into the output.
    prev2 = std::move(prev);
    prev = tag;
    out.push_back(std::move(tag));
  }
  return out;
}

// English models use Penn tags, every other language is taken to use universal names. Tags outside
// the table give X, so "POS" is X in English, and so is "ADJ", which is no Penn tag.
Upos map_tag(std::string_view lang, std::string_view tag) {
  using enum Upos;
  if (lang == "en") {
    static const std::unordered_map<std::string_view, Upos> kPenn{
        {"JJ", ADJ},    {"JJR", ADJ},   {"JJS", ADJ},   {"RB", ADV},    {"RBR", ADV},    {"RBS", ADV},   {"WRB", ADV},
        {"NN", NOUN},   {"NNS", NOUN},  {"NNP", NOUN},  {"NNPS", NOUN}, {"VB", VERB},    {"VBD", VERB},  {"VBG", VERB},
        {"VBN", VERB},  {"VBP", VERB},  {"VBZ", VERB},  {"PRP", PRON},  {"PRP$", PRON},  {"WP", PRON},   {"WP$", PRON},
        {"DT", DET},    {"PDT", DET},   {"WDT", DET},   {"IN", ADP},    {"MD", AUX},     {"CC", CCONJ},  {"CD", NUM},
        {"RP", PART},   {"TO", PART},   {"UH", INTJ},   {",", PUNCT},   {".", PUNCT},    {":", PUNCT},   {"-LRB-", PUNCT},
        {"-RRB-", PUNCT}, {"``", PUNCT}, {"''", PUNCT}, {"$", SYM},     {"SYM", SYM}};
    auto it = kPenn.find(tag);
    return it == kPenn.end() ? X : it->second;
  }
  // PROPN folds into NOUN, as NNP does for English. "X" needs no entry, because the fallback gives
  // the same result.
  static const std::unordered_map<std::string_view, Upos> kUniversal{
      {"ADJ", ADJ},   {"ADV", ADV},     {"NOUN", NOUN}, {"VERB", VERB}, {"PRON", PRON},   {"DET", DET},
      {"ADP", ADP},   {"AUX", AUX},     {"CCONJ", CCONJ}, {"SCONJ", SCONJ}, {"NUM", NUM}, {"PART", PART},
      {"INTJ", INTJ}, {"PUNCT", PUNCT}, {"SYM", SYM},   {"PROPN", NOUN}};
  auto it = kUniversal.find(tag);
  return it == kUniversal.end() ? X : it->second;
}

// Every language but "es" follows the English rule. Lengths count UTF-8 bytes of the lowered word:
// "fly" has 3 and fails the minimum of 4, "mente" has 5 and fails the Spanish minimum of 7.
bool adverb_mark(std::string_view lang, std::string_view token) {
  const std::string w = lower(token);
  if (lang == "es") return w.size() >= 7 && w.ends_with("mente") && !spanish_adverb_exceptions().contains(w);
  return w.size() >= 4 && w.ends_with("ly") && !english_adverb_exceptions().contains(w);
}

bool gerund_mark(std::string_view lang, std::string_view token) {
  const std::string w = lower(token);
  if (lang == "es") {
    // The length keeps out a bare "ando"; "mando" has 5 bytes and the right ending, so only the
    // exception list stops it.
    return w.size() >= 5 && (w.ends_with("ando") || w.ends_with("iendo") || w.ends_with("yendo")) &&
           !spanish_gerund_exceptions().contains(w);
  }
  return w.size() >= 5 && w.ends_with("ing") && !english_gerund_exceptions().contains(w);
}

std::expected<std::vector<std::vector<PosToken>>, std::string> tag_sentence(PosTagger& engine,
                                                                           const PosSentences& sentences) {
  std::string lang;
  {
    // Copied once for the marks, which need the language even when no model is loaded.
    auto held = engine.lock();
    if (!held) return std::unexpected(held.error().message());
    lang = (*held)->config.lang;
  }
  std::vector<std::vector<PosToken>> out;
  out.reserve(sentences.size());
  for (const auto& sentence : sentences) {
    std::optional<std::vector<Upos>> tags;
    if (!sentence.empty()) {
      // Locked anew for each sentence so that a load or status query can get in between. A model
      // swapped in during the call therefore applies from the next sentence on.
      auto held = engine.lock();
      if (!held) return std::unexpected(held.error().message());
      // The raw pointer is valid only while `held` is alive, which is why the tags are mapped to
      // Upos values inside this scope and nothing of the model is used after it.
      if (const auto* model = static_cast<const PosModel*>((*held)->loaded.get())) {
        tags.emplace();
        for (const auto& tag : tag_words(*model, sentence)) tags->push_back(map_tag(model->lang, tag));
      }
    }
    std::vector<PosToken> tokens;
    tokens.reserve(sentence.size());
    for (std::size_t i = 0; i < sentence.size(); ++i) {
      PosToken token{sentence[i], std::nullopt, adverb_mark(lang, sentence[i]), gerund_mark(lang, sentence[i])};
      if (tags) {
        // A model's tag outranks the mark: the token keeps is_adverb_heuristic even if the tag is
        // not ADV. Without a model an adverb mark supplies ADV, while a gerund mark never supplies
        // a tag.
        token.upos = (*tags)[i];
      } else if (token.is_adverb_heuristic) {
        token.upos = Upos::ADV;
      }
      tokens.push_back(std::move(token));
    }
    out.push_back(std::move(tokens));
  }
  return out;
}

std::expected<language_pack::EngineStatus, std::string> pos_status(PosTagger& engine) {
  return language_pack::pack_status(engine);
}

}  // namespace velmora::pos

// The Spanish tagger model from the Spanish Hunspell dictionary (es_ES) and our closed-class list.
// With no tagged Spanish text to learn from, word classes come from the dictionary's affix flags:
// a stem carrying a conjugation or enclitic flag is a verb infinitive, so every form those flags
// make is a VERB; forms made by the derivational flags are nouns (-ción, -dad, -miento…) or
// adjectives (-ble); the gender and plural flags keep the stem's class, NOUN or ADJ (a stem that
// varies in gender, or ends like an adjective, may be either, and is left to context). The
// closed-class list (determiners, pronouns, prepositions, conjunctions, auxiliaries, common
// adverbs, numbers, punctuation) wins over the dictionary. Words with one class go into the tag
// dictionary; words with several are scored, from a weight on each class they may take, a few
// hand-set weights for what the previous tag suggests, and the ending weights that also serve
// words the dictionary does not know.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <tuple>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "velmora/pack-builder/builders.hpp"
#include "pos_model_json.hpp"
#include "velmora/util-io/json_writer.hpp"
#include "velmora/util-io/utf8.hpp"

namespace velmora::pack_builder {

namespace json = util_io::json;

namespace {

using CodePoints = std::u32string;
using ClassSet = std::set<std::string>;

CodePoints decode(std::string_view text) {
  CodePoints out;
  for (std::size_t pos = 0; pos < text.size();) out.push_back(util_io::next_code_point(text, pos));
  return out;
}

std::string encode(const CodePoints& text) {
  std::string out;
  for (char32_t c : text) util_io::append_utf8(out, c);
  return out;
}

// One element of an affix condition: a letter, a bracketed set (maybe negated) or ".".
struct CondElement {
  CodePoints set;
  bool negated = false, any = false;
  bool matches(char32_t c) const { return any || ((set.find(c) != CodePoints::npos) != negated); }
};

struct AffixRule {
  CodePoints strip, add, flags;
  std::vector<CondElement> condition;
};

struct Affix {
  bool prefix = false;
  std::vector<AffixRule> rules;
};

std::vector<CondElement> parse_condition(const CodePoints& text) {
  std::vector<CondElement> out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    CondElement e;
    if (text[i] == U'.') {
      e.any = true;
    } else if (text[i] == U'[') {
      ++i;
      if (i < text.size() && text[i] == U'^') {
        e.negated = true;
        ++i;
      }
      for (; i < text.size() && text[i] != U']'; ++i) e.set.push_back(text[i]);
    } else {
      e.set.push_back(text[i]);
    }
    out.push_back(std::move(e));
  }
  return out;
}

bool condition_holds(const AffixRule& rule, const CodePoints& word, bool prefix) {
  const auto& cond = rule.condition;
  if (cond.size() > word.size()) return false;
  for (std::size_t i = 0; i < cond.size(); ++i) {
    const char32_t c = prefix ? word[i] : word[word.size() - cond.size() + i];
    if (!cond[i].matches(c)) return false;
  }
  return true;
}

std::optional<CodePoints> apply(const AffixRule& rule, const CodePoints& word, bool prefix) {
  if (!condition_holds(rule, word, prefix)) return std::nullopt;
  if (rule.strip.size() >= word.size()) return std::nullopt;
  if (prefix) {
    if (word.compare(0, rule.strip.size(), rule.strip) != 0) return std::nullopt;
    return rule.add + word.substr(rule.strip.size());
  }
  if (word.compare(word.size() - rule.strip.size(), rule.strip.size(), rule.strip) != 0) return std::nullopt;
  return word.substr(0, word.size() - rule.strip.size()) + rule.add;
}

std::expected<std::map<char32_t, Affix>, std::string> read_aff(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected("cannot read " + path.string());
  std::map<char32_t, Affix> affixes;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string kind, flag, a, b, c;
    fields >> kind >> flag >> a >> b >> c;
    if ((kind != "SFX" && kind != "PFX") || flag.empty()) continue;
    const CodePoints f = decode(flag);
    if (f.size() != 1) return std::unexpected(path.string() + ": flag of more than one letter: " + flag);
    Affix& affix = affixes[f[0]];
    affix.prefix = kind == "PFX";
    if (c.empty()) continue;  // the header: "SFX F Y n"
    AffixRule rule;
    rule.strip = a == "0" ? CodePoints{} : decode(a);
    const auto slash = b.find('/');
    const std::string add = b.substr(0, slash);
    rule.add = add == "0" ? CodePoints{} : decode(add);
    if (slash != std::string::npos) rule.flags = decode(b.substr(slash + 1));
    rule.condition = parse_condition(decode(c));
    affix.rules.push_back(std::move(rule));
  }
  if (affixes.empty()) return std::unexpected(path.string() + ": no affix rules");
  return affixes;
}

// Flags whose forms are verbs: the conjugations, the participles and the enclitic forms.
bool verb_flag(char32_t f) { return f == U'R' || f == U'E' || f == U'I' || f == U'X' || f == U'D' || f >= 0xC0; }
bool noun_flag(char32_t f) { return std::u32string_view(U"ABCFHJKLMOPQ").find(f) != std::u32string_view::npos; }
bool adjective_flag(char32_t f) { return f == U'T'; }

bool ends_like_adjective(std::string_view w) {
  static const std::vector<std::string_view> endings{"oso", "osa", "ivo", "iva", "ico", "ica", "al",  "ble",
                                                     "ante", "ente", "ario", "aria", "ado", "ada", "ido", "ida",
                                                     "ano", "ana", "ino", "ina", "ero", "era", "undo", "unda", "il", "iz"};
  for (auto e : endings)
    if (w.ends_with(e)) return true;
  return false;
}

std::string upper_first(std::string_view word) {
  CodePoints cp = decode(word);
  if (cp.empty()) return {};
  char32_t& c = cp[0];
  if (c >= U'a' && c <= U'z') c = c - U'a' + U'A';
  else if (c == U'á') c = U'Á';
  else if (c == U'é') c = U'É';
  else if (c == U'í') c = U'Í';
  else if (c == U'ó') c = U'Ó';
  else if (c == U'ú') c = U'Ú';
  else if (c == U'ñ') c = U'Ñ';
  return encode(cp);
}

std::string suffix3(std::string_view word) {
  const CodePoints cp = decode(word);
  return encode(cp.size() < 3 ? cp : cp.substr(cp.size() - 3));
}

// Classes in the order that decides ties: NOUN last, so a word without evidence is a noun.
const std::vector<std::string>& upos_classes() {
  static const std::vector<std::string> classes = {"PUNCT", "SYM", "NUM",   "X",    "INTJ", "PART", "CCONJ", "SCONJ",
                                                   "ADP",   "DET", "PRON",  "AUX",  "ADV",  "PROPN", "ADJ", "VERB", "NOUN"};
  return classes;
}

using Weights = std::map<std::string, std::map<std::string, double>>;

void append_model(std::string& out, const Weights& weights, const std::map<std::string, std::string>& tags) {
  out = "{\"weights\":{";
  bool first = true;
  for (const auto& [key, per_tag] : weights) {
    out += first ? "" : ",";
    first = false;
    json::append_string(out, key);
    out += ":{";
    bool inner = true;
    for (const auto& [tag, w] : per_tag) {
      out += inner ? "" : ",";
      inner = false;
      json::append_string(out, tag);
      out += ":" + json::format_f64(w);
    }
    out += "}";
  }
  out += "},";
  append_classes_and_tags(out, upos_classes(), tags);
}

}  // namespace

std::expected<std::string, std::string> spanish_pos_model(const std::filesystem::path& aff, const std::filesystem::path& dic,
                                                          std::string_view closed_classes) {
  auto affixes = read_aff(aff);
  if (!affixes) return std::unexpected(affixes.error());
  std::ifstream in(dic, std::ios::binary);
  if (!in) return std::unexpected("cannot read " + dic.string());

  std::map<std::string, ClassSet> forms;
  auto add_form = [&](const CodePoints& form, const std::string& cls) { forms[encode(form)].insert(cls); };
  // A stem's forms under one suffix flag, and those of the flags each rule continues with.
  auto expand = [&](auto& self, const CodePoints& word, char32_t flag, const std::string& cls, int depth) -> void {
    auto found = affixes->find(flag);
    if (found == affixes->end() || found->second.prefix || depth > 1) return;
    for (const auto& rule : found->second.rules) {
      auto form = apply(rule, word, false);
      if (!form) continue;
      add_form(*form, cls);
      for (char32_t next : rule.flags) self(self, *form, next, cls, depth + 1);
    }
  };

  std::string line;
  std::getline(in, line);  // the entry count
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t')) line.pop_back();
    if (line.empty()) continue;
    const auto slash = line.find('/');
    const CodePoints stem = decode(line.substr(0, slash));
    const CodePoints flags = slash == std::string::npos ? CodePoints{} : decode(line.substr(slash + 1));
    const std::string word = encode(stem);
    bool verb = false;
    for (char32_t f : flags) verb = verb || (verb_flag(f) && affixes->contains(f));
    ClassSet base_classes;
    if (verb) {
      base_classes = {"VERB"};
    } else if (stem.size() > 5 && word.ends_with("mente")) {
      base_classes = {"ADV"};
    } else if (stem[0] >= U'A' && stem[0] <= U'Z') {
      base_classes = {"PROPN"};
    } else if (flags.find(U'G') != CodePoints::npos || ends_like_adjective(word)) {
      base_classes = {"NOUN", "ADJ"};
    } else {
      base_classes = {"NOUN"};
    }
    for (const auto& cls : base_classes) add_form(stem, cls);
    for (char32_t f : flags) {
      auto found = affixes->find(f);
      if (found == affixes->end()) continue;
      if (found->second.prefix) {
        // A prefixed stem keeps the stem's class (its own suffixed forms are left to the endings).
        for (const auto& rule : found->second.rules)
          if (auto form = apply(rule, stem, true))
            for (const auto& cls : base_classes) add_form(*form, cls);
        continue;
      }
      if (verb_flag(f)) {
        expand(expand, stem, f, "VERB", 0);
      } else if (noun_flag(f)) {
        expand(expand, stem, f, "NOUN", 0);
      } else if (adjective_flag(f)) {
        expand(expand, stem, f, "ADJ", 0);
      } else {
        for (const auto& cls : base_classes) expand(expand, stem, f, cls, 0);
      }
    }
  }

  // The closed classes: "TAG: words" go into the tag dictionary; "TAG? words" are scored with
  // TAG as their default; "TAG? words after PREV…" weigh TAG for those words after a PREV tag.
  std::map<std::string, std::string> tags;
  Weights weights;
  std::istringstream list{std::string(closed_classes)};
  std::size_t number = 0;
  while (std::getline(list, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string head;
    fields >> head;
    const bool sure = head.ends_with(':'), guess = head.ends_with('?');
    const std::string tag = head.substr(0, head.size() - 1);
    if ((!sure && !guess) || std::find(upos_classes().begin(), upos_classes().end(), tag) == upos_classes().end())
      return std::unexpected("closed-class list line " + std::to_string(number) + ": expected \"TAG:\" or \"TAG?\"");
    std::vector<std::string> words, after;
    bool in_after = false;
    for (std::string w; fields >> w;) {
      if (w == "after") in_after = true;
      else (in_after ? after : words).push_back(w);
    }
    for (const auto& w : words) {
      forms.erase(w);
      forms.erase(upper_first(w));  // a capitalised entry (a name) must not hide it at a sentence's start
      if (sure) {
        tags[w] = tag;
        tags[upper_first(w)] = tag;
      } else if (after.empty()) {
        weights["i word " + w][tag] = 2.0;
      } else {
        for (const auto& prev : after) weights["i-1 tag+i word " + prev + " " + w][tag] = 3.0;
      }
    }
    if (sure && !after.empty())
      return std::unexpected("closed-class list line " + std::to_string(number) + ": \"after\" needs \"TAG?\"");
  }

  // Ending weights over the dictionary's forms, each class a form may take counted once.
  std::map<std::string, std::map<std::string, std::size_t>> endings;
  for (const auto& [form, classes] : forms)
    for (const auto& cls : classes) ++endings[suffix3(form)][cls];
  for (const auto& [ending, counts] : endings) {
    std::size_t total = 0;
    for (const auto& [tag, n] : counts) total += n;
    if (total < 5) continue;
    // Half weight: verbs have many more forms than nouns, so an ending alone must not outvote
    // what the previous tag says of a word that may be either.
    for (const auto& [tag, n] : counts)
      if (n * 10 >= total) weights["i suffix " + ending][tag] = 0.5 * static_cast<double>(n) / static_cast<double>(total);
  }
  for (const auto& [form, classes] : forms) {
    if (classes.size() == 1) {
      tags.emplace(form, *classes.begin());
      continue;
    }
    for (const auto& cls : classes) weights["i word " + form][cls] = 2.0;
  }
  for (const auto& [word, tag] : std::map(tags)) tags.emplace(upper_first(word), tag);
  for (const auto& [key, per_tag] : std::map(weights))
    if (key.starts_with("i word ")) weights.emplace("i word " + upper_first(key.substr(7)), per_tag);

  // What the previous tag suggests: a determiner is followed by a noun, a noun by its adjective,
  // a pronoun (a clitic) by a verb.
  const std::vector<std::tuple<std::string, std::string, double>> context{
      {"DET", "NOUN", 0.6}, {"DET", "ADJ", 0.2},  {"NOUN", "ADJ", 0.7}, {"PRON", "VERB", 0.8},
      {"ADP", "NOUN", 0.4}, {"ADV", "VERB", 0.4}, {"ADV", "ADJ", 0.4},  {"VERB", "NOUN", 0.1}};
  for (const auto& [prev, cls, w] : context) weights["i-1 tag " + prev][cls] += w;
  // Which auxiliary comes before: haber takes a participle (a verb), ser and estar an adjective.
  for (const auto& [word, tag] : tags) {
    if (tag != "AUX") continue;
    const bool haber = word.starts_with("h") || word.starts_with("H");
    weights["i-1 word " + word][haber ? "VERB" : "ADJ"] += 0.8;
  }
  for (char c = 'A'; c <= 'Z'; ++c) weights[std::string("i pref1 ") + c]["PROPN"] += 1.0;
  for (const char* c : {"Á", "É", "Í", "Ó", "Ú", "Ñ"}) weights[std::string("i pref1 ") + c]["PROPN"] += 1.0;
  for (char c = '0'; c <= '9'; ++c) weights[std::string("i pref1 ") + c]["NUM"] += 3.0;

  std::string out;
  append_model(out, weights, tags);
  return out;
}

}  // namespace velmora::pack_builder

// The English rhyme pack from Festival's CMU lexicon (festlex-cmu): every entry's syllables
// with their stress, turned into ARPAbet phonemes and cut at the vowel where the rhyme begins.
#include <fstream>
#include <map>
#include <string>

#include "velmora/language-pack/key_map.hpp"
#include "velmora/pack-builder/builders.hpp"
#include "velmora/util-io/json_writer.hpp"

namespace velmora::pack_builder {

namespace {

// Expects an upper-case phone with no stress digit: "EY" matches, "ey" and "EY1" don't.
// parse_entry therefore calls it after arpabet and before it adds the digit, and rhyme_tail passes
// only the first two characters.
bool is_vowel(const std::string& phone) {
  static const char* const kVowels[] = {"AA", "AE", "AH", "AO", "AW", "AY", "EH", "ER",
                                        "EY", "IH", "IY", "OW", "OY", "UH", "UW"};
  for (const char* vowel : kVowels) {
    if (phone == vowel) return true;
  }
  return false;
}

// Festival writes ARPAbet in lower case, with "ax" for the reduced vowel (ARPAbet AH0).
std::string arpabet(std::string phone) {
  // Must come before the upper-casing: "AX" is not in the vowel list, so the phone would get no
  // stress digit and could never start a rhyme.
  if (phone == "ax") return "AH";
  for (char& c : phone) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return phone;
}

// One entry `("word" pos (((p h) 1) ((o n) 0)))`: the word and its phonemes with stress digits
// on the vowels; none when the line is no entry.
std::optional<std::pair<std::string, std::vector<std::string>>> parse_entry(const std::string& line) {
  if (line.size() < 4 || line[0] != '(' || line[1] != '"') return std::nullopt;
  const auto close = line.find('"', 2);
  if (close == std::string::npos) return std::nullopt;
  std::string word = line.substr(2, close - 2);
  // Searching from the closing quote skips the part of speech; the first "((" opens the syllable
  // list.
  const auto body = line.find("((", close);
  if (body == std::string::npos) return std::nullopt;
  std::vector<std::string> phonemes;
  std::size_t i = body;
  while ((i = line.find('(', i)) != std::string::npos) {
    const auto end = line.find(')', i);
    if (end == std::string::npos) break;
    const std::string group = line.substr(i + 1, end - i - 1);
    // The outer parentheses are peeled off one at a time. For "(((p h) 1)" the group is first "((p
    // h", then "(p h", then "p h", which holds phones.
    if (group.empty() || group[0] == '(') {
      ++i;
      continue;
    }
    // The syllable's stress digit stands after its closing parenthesis. A syllable without one
    // counts as unstressed.
    std::size_t d = end + 1;
    while (d < line.size() && line[d] == ' ') ++d;
    const char stress = d < line.size() && line[d] >= '0' && line[d] <= '9' ? line[d] : '0';
    std::size_t at = 0;
    while (at < group.size()) {
      const auto space = group.find(' ', at);
      std::string phone = arpabet(group.substr(at, space == std::string::npos ? std::string::npos : space - at));
      if (!phone.empty()) {
        // The digit belongs to the syllable but goes on its vowel alone: "((ey) 1)" gives EY1, and
        // "((sh ax n) 0)" gives SH AH0 N.
        if (is_vowel(phone)) phone.push_back(stress);
        phonemes.push_back(std::move(phone));
      }
      if (space == std::string::npos) break;
      at = space + 1;
    }
    i = end + 1;
  }
  if (phonemes.empty()) return std::nullopt;
  return std::pair{std::move(word), std::move(phonemes)};
}

}  // namespace

// Joins the phonemes from the rhyming vowel to the end with spaces, or returns none when no
// phoneme is a vowel with a stress digit.
std::optional<std::string> rhyme_tail(const std::vector<std::string>& phonemes) {
  std::optional<std::size_t> start;
  for (char wanted : {'1', '2', '0'}) {
    for (std::size_t i = 0; i < phonemes.size(); ++i) {
      const auto& p = phonemes[i];
      // There is no break on a match, so the last vowel of the wanted stress wins. The next weaker
      // stress is tried only when this one is not found at all.
      if (p.size() == 3 && p[2] == wanted && is_vowel(p.substr(0, 2))) start = i;
    }
    if (start) break;
  }
  if (!start) return std::nullopt;
  std::string tail;
  for (std::size_t i = *start; i < phonemes.size(); ++i) {
    if (!tail.empty()) tail.push_back(' ');
    tail += phonemes[i];
  }
  return tail;
}

std::expected<RhymePairs, std::string> read_festival_cmu(const std::filesystem::path& lexicon) {
  std::ifstream in(lexicon);
  if (!in) return std::unexpected("cannot read " + lexicon.string());
  RhymePairs pairs;
  std::string line;
  while (std::getline(in, line)) {
    auto entry = parse_entry(line);
    if (!entry) continue;
    auto tail = rhyme_tail(entry->second);
    if (tail) pairs.emplace_back(std::move(entry->first), std::move(*tail));
  }
  if (pairs.empty()) return std::unexpected("no entries in " + lexicon.string());
  return pairs;
}

RhymePack rhyme_pack(const RhymePairs& pairs) {
  std::map<std::string, std::uint64_t> index;
  std::vector<std::string> tails;
  std::vector<std::pair<std::string, std::uint64_t>> keys;
  for (const auto& [word, tail] : pairs) {
    // The id offered is the size of tails before the push, so it equals the tail's position in the
    // JSON array. With tails A, B, A the ids are 0, 1, 0, and words that rhyme share one id.
    auto [it, added] = index.emplace(tail, tails.size());
    if (added) tails.push_back(tail);
    keys.emplace_back(word, it->second);
  }
  RhymePack pack;
  pack.fst = language_pack::encode_key_map(std::move(keys));
  pack.tails_json = "[";
  for (std::size_t i = 0; i < tails.size(); ++i) {
    if (i) pack.tails_json += ',';
    util_io::json::append_string(pack.tails_json, tails[i]);
  }
  pack.tails_json += "]";
  return pack;
}

}  // namespace velmora::pack_builder

/*
 * Reads two thesaurus formats, WordNet's data and index files and MyThes .dat files, into the same
 * map from a word to its senses, and writes that map as JSON lines. For WordNet, each part of
 * speech is read in two passes: the data file gives synsets keyed by offset, then the index file
 * names the synsets of each headword and the links between them are resolved. MyThes needs a
 * single pass, since each header line is followed by its own senses. The readers return a message
 * as the error when a file can't be read.
 */
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "velmora/pack-builder/builders.hpp"
#include "velmora/util-io/json_writer.hpp"

namespace velmora::pack_builder {

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes as they are, so a "\r" before a newline can reach the callers, which
// strip it where it matters.
std::expected<std::string, std::string> slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected("cannot read " + path.string());
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The pieces are views into text, so the text must outlive them. There is always at least one
// piece, and a separator at the end adds an empty last one: "a|" gives "a" and "".
std::vector<std::string_view> split(std::string_view text, char by) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(by, start);
    out.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

std::string wordnet_word(std::string_view raw) {
  // Adjectives may carry a syntactic marker: "galore(ip)".
  if (auto paren = raw.find('('); paren != std::string_view::npos && raw.back() == ')') raw = raw.substr(0, paren);
  std::string out(raw);
  for (char& c : out) {
    if (c == '_') c = ' ';
  }
  return out;
}

// Changes only A to Z, so the bytes of accented UTF-8 letters stay intact.
std::string ascii_lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// One record of a data file. Links are kept as offsets because a target may stand later in the
// file, so they can be looked up only once the whole file is read.
struct Synset {
  std::string pos;
  std::vector<std::string> words;
  std::vector<std::tuple<std::size_t, std::string, std::size_t>> antonyms;  // source word (0: all), target offset, word
  std::vector<std::string> similar;  // adjectives: offsets of the "similar to" synsets
  std::string definition;
};

std::string latin1_to_utf8(std::string_view in) {
  std::string out;
  for (unsigned char c : in) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // A Latin-1 byte is its own code point, and from 0x80 up it takes two UTF-8 bytes: 0xF1 (ñ)
      // becomes 0xC3 0xB1.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace

std::expected<Thesaurus, std::string> read_wordnet(const fs::path& dir) {
  Thesaurus out;
  struct Part {
    const char* file;
    const char* label;
  };
  for (const Part part : {Part{"noun", "noun"}, Part{"verb", "verb"}, Part{"adj", "adj"}, Part{"adv", "adv"}}) {
    auto data = slurp(dir / (std::string("data.") + part.file));
    if (!data) return std::unexpected(data.error());
    auto index = slurp(dir / (std::string("index.") + part.file));
    if (!index) return std::unexpected(index.error());
    // An offset is a position within one data file, so the map starts afresh for each part of
    // speech.
    std::map<std::string, Synset, std::less<>> synsets;  // by offset
    for (std::string_view line : split(*data, '\n')) {
      // WordNet's licence text at the top of the file is indented, which tells it from the
      // records.
      if (line.empty() || line[0] == ' ') continue;
      const auto bar = line.find(" | ");
      std::string_view head = line.substr(0, bar);
      // Without a bar the head is the whole line and the gloss stays empty; the check also keeps 3
      // from being added to npos.
      std::string gloss(bar == std::string_view::npos ? std::string_view() : line.substr(bar + 3));
      // Keeps the definition and drops the quoted examples that follow it.
      if (auto example = gloss.find("; \""); example != std::string::npos) gloss.resize(example);
      while (!gloss.empty() && (gloss.back() == ' ' || gloss.back() == '\r')) gloss.pop_back();
      std::istringstream fields{std::string(head)};
      std::string offset, lex, type, count_hex;
      fields >> offset >> lex >> type >> count_hex;
      Synset s;
      s.pos = part.label;
      s.definition = gloss;
      // The word count is hexadecimal, so "0a" means ten words. The pointer count further on is
      // decimal.
      const long words = std::strtol(count_hex.c_str(), nullptr, 16);
      for (long i = 0; i < words; ++i) {
        std::string word, lex_id;
        fields >> word >> lex_id;
        s.words.push_back(wordnet_word(word));
      }
      int pointers = 0;
      fields >> pointers;
      for (int i = 0; i < pointers; ++i) {
        std::string symbol, target, target_pos, source_target;
        fields >> symbol >> target >> target_pos >> source_target;
        if (symbol == "&") s.similar.push_back(target);
        if (symbol != "!" || source_target.size() != 4) continue;
        // Two hexadecimal word numbers, counted from 1: "0102" links this synset's first word to
        // the target's second. "0000" links the synsets as wholes.
        const auto source = std::strtoul(source_target.substr(0, 2).c_str(), nullptr, 16);
        const auto word = std::strtoul(source_target.substr(2, 2).c_str(), nullptr, 16);
        s.antonyms.emplace_back(source, target, word);
      }
      synsets.emplace(offset, std::move(s));
    }
    for (std::string_view line : split(*index, '\n')) {
      if (line.empty() || line[0] == ' ') continue;
      std::istringstream fields{std::string(line)};
      std::string lemma, pos;
      int synset_count = 0, pointer_count = 0;
      fields >> lemma >> pos >> synset_count >> pointer_count;
      // The pointer symbols vary in number and stand before the counts and offsets, so they have
      // to be read past one by one.
      for (int i = 0; i < pointer_count; ++i) {
        std::string skip;
        fields >> skip;
      }
      int sense_count = 0, tagged = 0;
      fields >> sense_count >> tagged;
      const std::string headword = wordnet_word(lemma);
      // The map is shared by the four passes, so a word's noun senses come first, then its verb,
      // adjective and adverb senses, each in index order.
      auto& senses = out[headword];
      for (int i = 0; i < synset_count; ++i) {
        std::string offset;
        fields >> offset;
        auto found = synsets.find(offset);
        if (found == synsets.end()) continue;
        const Synset& s = found->second;
        Sense sense;
        sense.pos = s.pos;
        if (!s.definition.empty()) sense.definition = s.definition;
        // The headword's place in the synset counted from 1, to compare with the antonyms' source
        // numbers; 0 means it was not found.
        std::size_t self = 0;
        for (std::size_t w = 0; w < s.words.size(); ++w) {
          // Index lemmas are in lower case while data files keep capitals, so the synset's word is
          // lowered for the comparison but stored as written.
          if (ascii_lower(s.words[w]) == headword) {
            if (self == 0) self = w + 1;
            continue;
          }
          sense.synonyms.push_back(s.words[w]);
        }
        // A head adjective's satellites are its near synonyms ("similar to").
        for (const auto& target : s.similar) {
          auto other = synsets.find(target);
          if (other == synsets.end()) continue;
          for (const auto& w : other->second.words) {
            if (ascii_lower(w) != headword) sense.synonyms.push_back(w);
          }
        }
        for (const auto& [source, target, word] : s.antonyms) {
          // An antonym tied to one word is not passed on to its synonyms: with source 2, only the
          // headword that stands second gets it.
          if (source != 0 && source != self) continue;
          auto other = synsets.find(target);
          if (other == synsets.end()) continue;
          const auto& words = other->second.words;
          // Word 0 stands for the whole target synset. Other numbers count from 1, and one past
          // the end is ignored.
          if (word == 0) {
            sense.antonyms.insert(sense.antonyms.end(), words.begin(), words.end());
          } else if (word <= words.size()) {
            sense.antonyms.push_back(words[word - 1]);
          }
        }
        senses.push_back(std::move(sense));
      }
    }
  }
  return out;
}

// The first line names the encoding. After it come headers like "casa|2", each followed by that
// many sense lines of the form "(pos)|synonym|synonym".
std::expected<Thesaurus, std::string> read_mythes(const fs::path& dat) {
  auto bytes = slurp(dat);
  if (!bytes) return std::unexpected(bytes.error());
  auto lines = split(*bytes, '\n');
  if (lines.empty()) return std::unexpected("empty thesaurus file " + dat.string());
  std::string encoding(lines[0]);
  while (!encoding.empty() && encoding.back() == '\r') encoding.pop_back();
  const bool latin1 = encoding == "ISO8859-1" || encoding == "ISO-8859-1";
  if (!latin1 && encoding != "UTF-8") return std::unexpected("unsupported encoding " + encoding);
  // Everything stored passes through here, so the result is UTF-8 for either encoding.
  auto text = [&](std::string_view s) { return latin1 ? latin1_to_utf8(s) : std::string(s); };
  auto clean = [](std::string s) {
    for (const char* note : {" (generic term)", " (related term)", " (similar term)", " (antonym)"}) {
      if (s.ends_with(note)) s.resize(s.size() - std::string_view(note).size());
    }
    return s;
  };
  Thesaurus out;
  // The body advances i, since one header uses up a varying number of lines.
  for (std::size_t i = 1; i < lines.size();) {
    std::string_view header = lines[i++];
    if (header.empty()) continue;
    auto parts = split(header, '|');
    if (parts.size() != 2) continue;
    const std::string word = text(parts[0]);
    const long count = std::strtol(std::string(parts[1]).c_str(), nullptr, 10);
    // A header that repeats a word adds to the senses already there. A count of 0 leaves the word
    // with none, and thesaurus_jsonl then leaves it out.
    auto& senses = out[word];
    // The second condition stops at the end of the file when the header promises more senses than
    // follow.
    for (long k = 0; k < count && i < lines.size(); ++k) {
      auto fields = split(lines[i++], '|');
      Sense sense;
      std::string pos = text(fields[0]);
      // "(noun)" gives "noun". A field without both parentheses, or with nothing between them,
      // sets no part of speech.
      if (pos.size() > 2 && pos.front() == '(' && pos.back() == ')') sense.pos = pos.substr(1, pos.size() - 2);
      for (std::size_t f = 1; f < fields.size(); ++f) {
        std::string synonym = clean(text(fields[f]));
        while (!synonym.empty() && (synonym.back() == '\r' || synonym.back() == ' ')) synonym.pop_back();
        if (!synonym.empty() && synonym != word) sense.synonyms.push_back(std::move(synonym));
      }
      senses.push_back(std::move(sense));
    }
  }
  return out;
}

// Writes one JSON object per line, in the map's order. Words without senses get no line.
std::string thesaurus_jsonl(const Thesaurus& thesaurus) {
  namespace sj = util_io::json;
  std::string out;
  auto list = [&out](const std::vector<std::string>& items) {
    out += '[';
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i) out += ',';
      sj::append_string(out, items[i]);
    }
    out += ']';
  };
  // A missing value is written as null, so every sense has the same four keys.
  auto optional_text = [&out](const std::optional<std::string>& s) {
    if (s) {
      sj::append_string(out, *s);
    } else {
      out += "null";
    }
  };
  for (const auto& [word, senses] : thesaurus) {
    if (senses.empty()) continue;
    out += "{\"word\":";
    sj::append_string(out, word);
    out += ",\"senses\":[";
    for (std::size_t i = 0; i < senses.size(); ++i) {
      if (i) out += ',';
      out += "{\"pos\":";
      optional_text(senses[i].pos);
      out += ",\"definition\":";
      optional_text(senses[i].definition);
      out += ",\"synonyms\":";
      list(senses[i].synonyms);
      out += ",\"antonyms\":";
      list(senses[i].antonyms);
      out += '}';
    }
    out += "]}\n";
  }
  return out;
}

}  // namespace velmora::pack_builder

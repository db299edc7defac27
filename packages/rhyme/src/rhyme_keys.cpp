/*
 * Turns a word into its rhyme keys by one of two routes, chosen by the engine's language. Spanish
 * words are lower-cased to code points, cut at the stressed vowel and folded to plain vowels; that
 * one tail then yields both keys. English words are looked up in the loaded map, whose tail is the
 * consonant key as it stands and the source of the assonant one. The helpers share no state; only
 * `rhyme_key` touches the engine, and it computes after releasing the lock.
 */
#include "velmora/rhyme/rhyme_keys.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

namespace velmora::rhyme {

namespace {

using Letters = std::u32string;

icu::UnicodeString unicode(std::string_view word) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(word.data(), static_cast<int32_t>(word.size())));
}

// Works in code points so that an accented letter is one element and can be compared and indexed
// directly. The root locale keeps the result independent of the machine's language settings.
Letters lowered_letters(std::string_view word) {
  auto text = unicode(word);
  text.toLower(icu::Locale::getRoot());
  // Counted after lower-casing, which can change the length of a text.
  Letters out(static_cast<std::size_t>(text.countChar32()), U'\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = text.toUTF32(reinterpret_cast<UChar32*>(out.data()), static_cast<int32_t>(out.size()), status);
  // A failed conversion gives an empty word, which `spanish_rhyme_keys` answers with no keys.
  out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(n) : 0);
  return out;
}

std::string utf8(const Letters& letters) {
  std::string out;
  icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(letters.data()), static_cast<int32_t>(letters.size()))
      .toUTF8String(out);
  return out;
}

bool is_accented(char32_t c) { return c == U'á' || c == U'é' || c == U'í' || c == U'ó' || c == U'ú'; }
bool is_vowel(char32_t c) {
  return c == U'a' || c == U'e' || c == U'i' || c == U'o' || c == U'u' || is_accented(c) || c == U'ü';
}
bool is_strong(char32_t c) { return c == U'a' || c == U'e' || c == U'o'; }
bool is_i_or_u(char32_t c) { return c == U'i' || c == U'u'; }
bool is_e_or_i(char32_t c) { return c == U'e' || c == U'i'; }

// Maps one letter to one letter, so a folded tail keeps the positions of the unfolded one;
// `spanish_assonant` indexes both with the same number.
char32_t fold(char32_t c) {
  switch (c) {
    case U'á': return U'a';
    case U'é': return U'e';
    case U'í': return U'i';
    case U'ó': return U'o';
    case U'ú':
    case U'ü': return U'u';
    default: return c;
  }
}

// The u of "que", "qui", "gue" and "gui" is only spelling and must not count as a vowel; the u of
// "agua" does count, since an a follows it.
bool is_silent_u(const Letters& s, std::size_t n) {
  return s[n] == U'u' && n > 0 && (s[n - 1] == U'q' || s[n - 1] == U'g') && n + 1 < s.size() && is_e_or_i(s[n + 1]);
}

// Position of the stressed vowel, or nothing for a word without vowels such as "pst". A written
// accent decides at once; otherwise the vowels are grouped into syllable nuclei and the word's
// last letter picks one.
std::optional<std::size_t> stressed_vowel(const Letters& s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (is_accented(s[i])) return i;
  }
  std::vector<std::size_t> vowels;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (is_vowel(s[i]) && !is_silent_u(s, i)) vowels.push_back(i);
  }
  if (vowels.empty()) return std::nullopt;
  std::vector<std::size_t> nuclei;
  for (std::size_t i = 0; i < vowels.size();) {
    const std::size_t p = vowels[i];
    // Two adjacent vowels share a nucleus when either is i or u, and the other one carries it:
    // "quiero" gives the e of "ie", then o. With two weak vowels the second wins, as the u in
    // "ciudad". Two strong vowels stay apart, so "poeta" has three nuclei.
    if (i + 1 < vowels.size() && vowels[i + 1] == p + 1 && (is_i_or_u(s[p]) || is_i_or_u(s[p + 1]))) {
      nuclei.push_back(is_i_or_u(s[p]) ? p + 1 : p);
      i += 2;
    } else {
      nuclei.push_back(p);
      i += 1;
    }
  }
  const char32_t last = s.back();
  // A word ending in a vowel, n or s is stressed on the nucleus before the last: "examen" on its
  // a. Other endings stress the last one, "hablar" on its final a. Punctuation counts as an ending
  // too, so "casa," is stressed on its last a.
  const bool paroxytone = is_vowel(last) || last == U'n' || last == U's';
  if (paroxytone && nuclei.size() >= 2) return nuclei[nuclei.size() - 2];
  return nuclei.back();
}

// Rewrites letters that sound alike to one spelling, so that "taza" and "casa" both give "asa".
// The input must be folded already, since the tests for e and i know only the plain letters.
std::optional<std::string> spanish_consonant(const Letters& folded) {
  Letters out;
  for (std::size_t j = 0; j < folded.size(); ++j) {
    const char32_t c = folded[j];
    const bool next_e_or_i = j + 1 < folded.size() && is_e_or_i(folded[j + 1]);
    switch (c) {
      case U'c': out.push_back(next_e_or_i ? U's' : U'c'); break;
      case U'g':
      case U'q':
        out.push_back(c);
        // Steps over the mute u, so the tail "igue" of "sigue" becomes "ige".
        if (j + 2 < folded.size() && folded[j + 1] == U'u' && is_e_or_i(folded[j + 2])) ++j;
        break;
      case U'h': break;
      case U'v': out.push_back(U'b'); break;
      case U'z': out.push_back(U's'); break;
      default: out.push_back(c);
    }
  }
  std::string key = utf8(out);
  // A tail starts with its stressed vowel, one byte once folded, so a shorter key would be that
  // vowel alone: "papá" has no consonant key, only an assonant one.
  if (key.size() < 2) return std::nullopt;
  return key;
}

// Collects the tail's vowels in groups and keeps one vowel for each. `tail` still has its accents,
// which `folded` has lost and the grouping needs.
std::optional<std::string> spanish_assonant(const Letters& tail, const Letters& folded) {
  std::vector<Letters> groups;
  std::optional<std::size_t> previous;
  for (std::size_t i = 0; i < folded.size(); ++i) {
    if (!is_vowel(folded[i]) || is_silent_u(folded, i)) continue;
    // Neighbouring vowels join unless one is accented: "ía" in "día" stays two groups and gives
    // "ia". Strong pairs join here, unlike in `stressed_vowel`, so "leo" gives just "e".
    const bool joins = previous && *previous + 1 == i && !is_accented(tail[*previous]) && !is_accented(tail[i]);
    if (joins) {
      groups.back().push_back(folded[i]);
    } else {
      groups.push_back(Letters(1, folded[i]));
    }
    previous = i;
  }
  if (groups.empty()) return std::nullopt;
  // The first strong vowel stands for the group, otherwise its last vowel: "ua" gives a, "iu"
  // gives u.
  auto reduce = [](const Letters& group) {
    for (char32_t c : group) {
      if (is_strong(c)) return c;
    }
    return group.back();
  };
  Letters key;
  if (groups.size() <= 2) {
    for (const auto& group : groups) key.push_back(reduce(group));
  } else {
    // With more than two groups only the stressed and the final one count: "música" has u, i, a
    // and gives "ua".
    key = {reduce(groups.front()), reduce(groups.back())};
  }
  return utf8(key);
}

bool is_arpabet_vowel(std::string_view phoneme) {
  static constexpr std::string_view kVowels[] = {"AA", "AE", "AH", "AO", "AW", "AY", "EH", "ER",
                                                 "EY", "IH", "IY", "OW", "OY", "UH", "UW"};
  std::string bare;
  for (char c : phoneme) {
    if (c < '0' || c > '9') bare.push_back(c);
  }
  for (auto vowel : kVowels) {
    if (bare == vowel) return true;
  }
  return false;
}

std::string without_digits(std::string_view phoneme) {
  std::string out;
  for (char c : phoneme) {
    if (c < '0' || c > '9') out.push_back(c);
  }
  return out;
}

std::vector<std::string_view> split_white(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  auto white = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (i < text.size()) {
    while (i < text.size() && white(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !white(text[i])) ++i;
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

}  // namespace

// The view points into the map's own strings and is valid only while the map lives.
std::optional<std::string_view> RhymeMap::tail_of(std::string_view lowered) const {
  auto index = keys_.get(lowered);
  if (!index || *index >= tails_.size()) return std::nullopt;
  return tails_[*index];
}

std::string lower(std::string_view word) {
  auto text = unicode(word);
  text.toLower(icu::Locale::getRoot());
  std::string out;
  text.toUTF8String(out);
  return out;
}

std::optional<std::string> assonant_of_tail(std::string_view tail) {
  const auto phonemes = split_white(tail);
  std::optional<std::size_t> stressed;
  for (std::size_t i = 0; i < phonemes.size(); ++i) {
    const auto p = phonemes[i];
    const auto digit = p.find_last_of("0123456789");
    // Each later match overwrites the earlier one, and secondary stress counts as well: in "AE1 K
    // S AH0 D EH2 N T" the key starts at EH2 and is "EH". A 0 marks no stress, so "AH0" alone has
    // no key.
    if (is_arpabet_vowel(p) && digit != std::string_view::npos && (p[digit] == '1' || p[digit] == '2')) stressed = i;
  }
  if (!stressed) return std::nullopt;
  std::string key;
  for (std::size_t i = *stressed; i < phonemes.size(); ++i) {
    if (!is_arpabet_vowel(phonemes[i])) continue;
    if (!key.empty()) key.push_back(' ');
    key += without_digits(phonemes[i]);
  }
  return key;
}

RhymeKeys english_rhyme_keys(const RhymeMap* map, std::string_view word) {
  if (!map) return {};
  auto tail = map->tail_of(lower(word));
  if (!tail) return {};
  return {std::string(*tail), assonant_of_tail(*tail)};
}

RhymeKeys spanish_rhyme_keys(std::string_view word) {
  const Letters letters = lowered_letters(word);
  if (letters.empty()) return {};
  auto stress = stressed_vowel(letters);
  if (!stress) return {};
  const Letters tail = letters.substr(*stress);
  Letters folded = tail;
  for (auto& c : folded) c = fold(c);
  return {spanish_consonant(folded), spanish_assonant(tail, folded)};
}

std::expected<RhymeKeys, std::string> rhyme_key(RhymeEngine& engine, std::string_view word) {
  std::string lang;
  // Sharing ownership keeps the map alive through the lookup, even if a reload or an uninstall
  // replaces the engine's pointer after the lock is released.
  std::shared_ptr<const void> loaded;
  {
    auto held = engine.lock();
    if (!held) return std::unexpected(held.error().message());
    lang = (*held)->config.lang;
    loaded = (*held)->loaded;
  }
  if (lang == "es") return spanish_rhyme_keys(word);
  // The cast relies on `load_rhyme_map` storing a `const RhymeMap`. With no pack loaded the
  // pointer is null and the keys come back empty.
  return english_rhyme_keys(static_cast<const RhymeMap*>(loaded.get()), word);
}

}  // namespace velmora::rhyme

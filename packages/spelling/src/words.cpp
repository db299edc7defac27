/*
 * Cuts text into words of letters and inner apostrophes, and offers the NFC and lowercase forms of
 * a string, all through ICU. Words are cut from the NFC form, so their positions count code points
 * of the normalized text, which can differ from those of the input.
 */
#include "velmora/spelling/words.hpp"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

namespace velmora::spelling {

namespace {

icu::UnicodeString nfc_of(std::string_view utf8) {
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return text;
  if (nfc->isNormalized(text, status) && U_SUCCESS(status)) return text;
  // ICU calls do nothing when handed a failed status, so it is cleared before the full
  // normalization. If that fails too, the text is returned as it came.
  status = U_ZERO_ERROR;
  icu::UnicodeString out = nfc->normalize(text, status);
  return U_SUCCESS(status) ? out : text;
}

std::string utf8_of(const icu::UnicodeString& text, int32_t from, int32_t to) {
  std::string out;
  text.tempSubStringBetween(from, to).toUTF8String(out);
  return out;
}

}  // namespace

std::string to_nfc(std::string_view utf8) {
  std::string out;
  nfc_of(utf8).toUTF8String(out);
  return out;
}

bool is_word_character(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  // U+00AA is the first alphabetic character past ASCII, so lower ones skip the property lookup.
  // Digits are not letters here: "4th" yields "th".
  return c >= 0xAA && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

std::vector<Word> cut_words(std::string_view utf8) {
  const icu::UnicodeString text = nfc_of(utf8);
  const char16_t* units = text.getBuffer();
  const int32_t length = text.length();
  std::vector<Word> words;
  // The token being read: its first unit and code point, and the end of its last letter (so the
  // apostrophes after it are trimmed); first_letter < 0 while only apostrophes were seen.
  int32_t first_letter = -1, last_end = 0;
  std::size_t first_cp = 0, last_cp = 0;
  bool in_token = false;
  // Ends the token and stores it if it held a letter. "'don't'" gives "don't" with positions 1 to
  // 6, the end being exclusive: the outer apostrophes fall outside the first and last letter.
  auto close = [&] {
    if (in_token && first_letter >= 0) words.push_back({first_cp, last_cp, utf8_of(text, first_letter, last_end)});
    in_token = false;
    first_letter = -1;
  };
  std::size_t cp = 0;
  for (int32_t i = 0; i < length;) {
    const int32_t at = i;
    UChar32 c;
    // Moves i past one or two units, so units and code points are counted apart; at keeps where
    // this character began.
    U16_NEXT(units, i, length, c);
    if (c == 0x27 || c == 0x2019) {  // the plain or the typographic apostrophe
      in_token = true;
    } else if (is_word_character(static_cast<char32_t>(c))) {
      if (!in_token || first_letter < 0) {
        in_token = true;
        first_letter = at;
        first_cp = cp;
      }
      last_end = i;
      last_cp = cp + 1;
    } else {
      close();
    }
    ++cp;
  }
  // Stores a word that runs to the end of the text.
  close();
  return words;
}

std::string unicode_lower(std::string_view utf8) {
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  // The root locale keeps the result independent of the machine's language: "I" becomes "i" even
  // on a Turkish system.
  text.toLower(icu::Locale::getRoot());
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace velmora::spelling

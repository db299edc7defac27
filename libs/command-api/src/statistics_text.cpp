// The counting behind the statistics. Text items are counted independently (each one's stripped
// text plus its line break ends in a blank line and white space, so no paragraph, sentence or
// token runs from one item into the next) and on several threads for long manuscripts, then
// summed in order.
#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <thread>
#include <unordered_map>

#include "velmora/command-api/statistics.hpp"
#include "velmora/util-io/parallel_for.hpp"
#include "velmora/util-io/text_stats.hpp"
#include "velmora/util-io/utf8.hpp"

namespace velmora::command_api {

namespace {

// ---- characters -----------------------------------------------------------------------------

struct AsciiClass {
  // Answers for ASCII are looked up once from ICU and kept, as these tests run for nearly every
  // character of a manuscript.
  std::array<bool, 128> space{}, alpha{}, alnum{}, upper{};
  AsciiClass() {
    for (int c = 0; c < 128; ++c) {
      space[c] = u_isUWhiteSpace(c);
      alpha[c] = u_isUAlphabetic(c);
      upper[c] = u_isUUppercase(c);
      alnum[c] = alpha[c] || (c >= '0' && c <= '9');
    }
  }
};
const AsciiClass& ascii() {
  // A function-local static is initialised once even when several counting threads arrive
  // together, and it is only read afterwards.
  static const AsciiClass table;
  return table;
}

// The `c >= 0` test guards the table index, since UChar32 is signed.
bool is_space(UChar32 c) { return c < 128 ? (c >= 0 && ascii().space[c]) : u_isUWhiteSpace(c); }
bool is_alpha(UChar32 c) { return c < 128 ? (c >= 0 && ascii().alpha[c]) : u_isUAlphabetic(c); }
bool is_upper(UChar32 c) { return c < 128 ? (c >= 0 && ascii().upper[c]) : u_isUUppercase(c); }
// Alphabetic or Numeric (decimal digits, letter numbers, other numbers).
bool is_alnum(UChar32 c) {
  // ASCII has no letter numbers or other numbers, so letters and the ten digits cover it. Beyond
  // it the general category decides, which makes "½" count as numeric.
  if (c < 128) return c >= 0 && ascii().alnum[c];
  if (u_isUAlphabetic(c)) return true;
  const auto type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}
bool is_terminator(UChar32 c) { return c == '.' || c == '!' || c == '?' || c == 0x2026; }
bool is_closing_mark(UChar32 c) {
  return c == '"' || c == '\'' || c == ')' || c == ']' || c == 0x201C || c == 0x201D || c == 0x2018 ||
         c == 0x2019;
}

// Walks a UTF-8 text by code points.
class CodePoints {
 public:
  // Positions are 32-bit because ICU's UTF-8 macros use them, so a text must be smaller than 2
  // GiB. The view is not copied and must outlive the walker.
  explicit CodePoints(std::string_view s)
      : bytes_(reinterpret_cast<const std::uint8_t*>(s.data())), size_(static_cast<std::int32_t>(s.size())) {}
  bool done() const { return pos_ >= size_; }
  std::int32_t position() const { return pos_; }
  // Call only while done() is false, since the first byte is read unchecked. Malformed input
  // yields U+FFFD and still moves forward, so loops over bad text end.
  UChar32 next() {
    UChar32 c = bytes_[pos_];
    if (c < 0x80) {
      ++pos_;
      return c;
    }
    U8_NEXT(bytes_, pos_, size_, c);
    return c < 0 ? 0xFFFD : c;
  }
  // Decodes like next() but on a copy of the position, under the same precondition.
  UChar32 peek() const {
    std::int32_t at = pos_;
    UChar32 c;
    U8_NEXT(bytes_, at, size_, c);
    return c < 0 ? 0xFFFD : c;
  }

 private:
  const std::uint8_t* bytes_;
  std::int32_t size_;
  std::int32_t pos_ = 0;
};

// Sentence ends as the scanner counts them, before the rules for blank and end-less texts.
std::uint64_t raw_sentence_ends(std::string_view text) {
  CodePoints it(text);
  std::uint64_t count = 0;
  // The run of alphabetic characters just before the current position: its length (capped at
  // 2, all the initial rule needs) and whether its last character is upper case.
  int run = 0;
  bool run_upper = false;
  while (!it.done()) {
    const UChar32 c = it.next();
    if (!is_terminator(c)) {
      if (is_alpha(c)) {
        // Capping at 2 is enough to tell one letter from several, and keeps the run from growing
        // on long words.
        run = std::min(run + 1, 2);
        run_upper = is_upper(c);
      } else {
        run = 0;
      }
      continue;
    }
    // A full stop after a single capital is taken as an initial. In "J. Smith left." the run
    // before the first stop is 1 and upper case, so it is skipped; "left" has a run of 2, so its
    // stop counts and the result is 1.
    const bool initial = c == '.' && run == 1 && run_upper;
    run = 0;
    if (initial) continue;
    // Swallows the whole cluster of terminators and closing marks, so that `Really?!" ` is one end
    // and not two.
    while (!it.done()) {
      const UChar32 p = it.peek();
      if (!is_terminator(p) && !is_closing_mark(p)) break;
      it.next();
    }
    if (it.done()) {
      ++count;
      break;
    }
    // An end needs white space after it. In "3.14" the stop is followed by "1", so nothing is
    // counted.
    if (is_space(it.peek())) ++count;
  }
  return count;
}

// Empty text counts as blank, which count_sentences and count_paragraphs both rely on.
bool is_blank(std::string_view text) {
  CodePoints it(text);
  while (!it.done()) {
    if (!is_space(it.next())) return false;
  }
  return true;
}

// ---- words ----------------------------------------------------------------------------------

template <class F>
void for_each_token(std::string_view text, F&& visit) {
  // Passes views into `text`, not copies, so a visitor that keeps a token must copy it. A `start`
  // of -1 means no token is open: for " a bc" the loop visits "a" at the second space, and the
  // call after the loop delivers "bc", which has no space behind it.
  CodePoints it(text);
  std::int32_t start = -1;
  while (!it.done()) {
    const std::int32_t at = it.position();
    if (is_space(it.next())) {
      if (start >= 0) visit(text.substr(start, at - start));
      start = -1;
    } else if (start < 0) {
      start = at;
    }
  }
  if (start >= 0) visit(text.substr(start));
}

// A token with no letter or number at all, such as a lone dash, comes out empty; callers have to
// expect that.
std::string_view trim_non_alnum(std::string_view word) {
  return util_io::trim_code_points(word, [](std::int32_t c) { return !is_alnum(c); });
}

// Owns one ICU case map. Copying is disabled because two owners would close the same map twice.
struct CaseMap {
  UCaseMap* map = nullptr;
  CaseMap() {
    UErrorCode status = U_ZERO_ERROR;
    map = ucasemap_open("", 0, &status);  // root: no language-specific rules
    if (U_FAILURE(status)) map = nullptr;
  }
  ~CaseMap() { ucasemap_close(map); }
  CaseMap(const CaseMap&) = delete;
  CaseMap& operator=(const CaseMap&) = delete;
};

// The full lower-case mapping (a token's length can change: İ becomes i and a combining dot).
void lower_case_into(std::string_view token, std::string& out) {
  out.clear();
  bool all_ascii = true;
  for (const char ch : token) {
    if (static_cast<unsigned char>(ch) >= 0x80) {
      all_ascii = false;
      break;
    }
  }
  // Plain ASCII, the usual case in many texts, skips ICU; upper and lower case letters are 32
  // apart there.
  if (all_ascii) {
    out.resize(token.size());
    std::transform(token.begin(), token.end(), out.begin(),
                   [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 32) : ch; });
    return;
  }
  // Each thread opens its own map once and reuses it, so the counting threads share none and no
  // token pays for opening one.
  thread_local CaseMap case_map;
  // A generous first guess that makes a second pass rare. If it still overflows, ICU reports the
  // length it needs and the call is repeated with exactly that size.
  out.resize(token.size() * 3 + 4);
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = ucasemap_utf8ToLower(case_map.map, out.data(), static_cast<int32_t>(out.size()),
                                              token.data(), static_cast<int32_t>(token.size()), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.resize(static_cast<std::size_t>(length));
    status = U_ZERO_ERROR;
    ucasemap_utf8ToLower(case_map.map, out.data(), length, token.data(), static_cast<int32_t>(token.size()),
                         &status);
  }
  if (U_FAILURE(status) || case_map.map == nullptr) {
    out.assign(token);  // unreachable with valid text: keep the token rather than lose it
    return;
  }
  // ICU returns the length actually written, so the spare room from the guess is cut off here.
  out.resize(static_cast<std::size_t>(length));
}

// Being transparent, together with std::equal_to<>, it lets the frequency map be searched with a
// string_view, so no string is built for a word already present.
struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using FrequencyMap = std::unordered_map<std::string, std::uint64_t, StringHash, std::equal_to<>>;

// ---- one text item --------------------------------------------------------------------------

struct ItemFigures {
  std::uint64_t words = 0;
  std::uint64_t chars = 0;
  std::uint64_t chars_no_spaces = 0;
  std::uint64_t paragraphs = 0;
  // The raw count, without the rule that non-blank text has at least one sentence; that rule
  // belongs to the whole manuscript and is applied after summing.
  std::uint64_t sentence_ends = 0;
  bool blank = true;
  // Stays empty unless tagging was asked for.
  std::vector<PosSentence> sentences;
};

// Cuts sentences for the tagger more crudely than raw_sentence_ends: each ".", "!" or "?" splits,
// with no rule for initials. "J. Smith left." gives {J} and {Smith, left}, so the number of pieces
// can differ from the reported sentence count.
void split_pos_sentences(std::string_view stripped, std::vector<PosSentence>& out) {
  std::size_t pos = 0;
  // `pos` can equal the size after a final terminator. The piece is then empty, adds nothing, and
  // the loop ends at the npos test.
  while (pos <= stripped.size()) {
    const auto end = stripped.find_first_of(".!?", pos);
    const std::string_view piece =
        stripped.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    PosSentence sentence;
    for_each_token(piece, [&](std::string_view token) { sentence.emplace_back(token); });
    if (!sentence.empty()) out.push_back(std::move(sentence));
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
}

// `frequency` and `scratch` belong to the calling worker and are carried from item to item; the
// counts add up in the map, while the buffer is merely reused to save allocations.
ItemFigures count_item(std::string_view item, bool tagging, FrequencyMap& frequency, std::string& scratch) {
  const std::string stripped = util_io::strip_markdown_body(item);
  ItemFigures f;
  // The line break that joins this item to the next one counts as a character.
  f.chars = 1;
  CodePoints it(stripped);
  while (!it.done()) {
    ++f.chars;
    if (!is_space(it.next())) ++f.chars_no_spaces;
  }
  // Because the joining line break is left out of chars_no_spaces, zero there means the item has
  // no visible text.
  f.blank = f.chars_no_spaces == 0;
  f.paragraphs = count_paragraphs(stripped);
  f.sentence_ends = raw_sentence_ends(stripped);
  for_each_token(stripped, [&](std::string_view token) {
    // Every white-space token is a word here, even a lone dash. Such a token is left out of the
    // frequency map below, so the frequencies can sum to less than the word count.
    ++f.words;
    lower_case_into(token, scratch);
    const std::string_view word = trim_non_alnum(scratch);
    if (word.empty()) return;
    if (auto found = frequency.find(word); found != frequency.end()) {
      ++found->second;
    } else {
      frequency.emplace(std::string(word), 1);
    }
  });
  if (tagging) split_pos_sentences(stripped, f.sentences);
  return f;
}

// Below this much text one thread is faster than starting others.
constexpr std::size_t kBytesPerThread = 64 * 1024;

// One thread per full 64 KiB, limited by the hardware and by the number of items, since an item is
// never split. 200 KiB in ten items on eight cores gives 200 / 64 = 3 threads; the same text in
// one item gives 1.
std::size_t thread_count_for(const std::vector<std::string>& items) {
  std::size_t bytes = 0;
  for (const auto& item : items) bytes += item.size();
  // hardware_concurrency may return 0 when it does not know. Together with the floor on the item
  // count this keeps the upper bound at 1 or more, as std::clamp needs.
  const std::size_t hardware = std::max(1u, std::thread::hardware_concurrency());
  return std::clamp<std::size_t>(bytes / kBytesPerThread, 1, std::min(hardware, std::max<std::size_t>(items.size(), 1)));
}

std::uint64_t div_or_zero(std::uint64_t a, std::uint64_t b) { return b == 0 ? 0 : a / b; }
// Written without `a + b - 1`, which could overflow. 351 / 350 is 1 with a remainder, so the
// result is 2.
std::uint64_t div_up(std::uint64_t a, std::uint64_t b) { return a / b + (a % b != 0 ? 1 : 0); }

}  // namespace

// Text without any recognised end still counts as one sentence, so a bare heading gives 1 while
// blank text gives 0.
std::uint64_t count_sentences(std::string_view text) {
  if (is_blank(text)) return 0;
  return std::max<std::uint64_t>(raw_sentence_ends(text), 1);
}

// A paragraph is a run of non-blank lines, so only a non-blank line after a blank one, or at the
// start, counts: "a\nb\n\nc" gives 2. Lines holding just white space separate paragraphs too.
std::uint64_t count_paragraphs(std::string_view text) {
  std::uint64_t count = 0;
  bool previous_blank = true;  // the first line starts a paragraph
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto lf = text.find('\n', pos);
    const std::string_view line = text.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
    const bool blank = is_blank(line);  // a CR before the LF is white space: blank either way
    if (!blank && previous_blank) ++count;
    previous_blank = blank;
    if (lf == std::string_view::npos) break;
    pos = lf + 1;
  }
  return count;
}

std::uint64_t white_space_tokens(std::string_view text) {
  std::uint64_t count = 0;
  for_each_token(text, [&](std::string_view) { ++count; });
  return count;
}

// Lowers first and trims second, in the same order as count_item, so the result can be compared
// with the words in the frequency list.
std::string frequency_word(std::string_view token) {
  std::string lowered;
  lower_case_into(token, lowered);
  return std::string(trim_non_alnum(lowered));
}

// Both page counts round up, so 700 words make 2 paperback pages and, at 2.5, 3 printed ones; no
// words make no pages.
std::uint64_t paperback_pages(std::uint64_t words) { return div_up(words, 350); }
std::uint64_t printed_pages(std::uint64_t words) { return div_up(words, 280); }
// 250 words a minute, rounded to the nearest second by the added 124: 2 words (0.48 s) give 244 /
// 250 = 0, and 3 words (0.72 s) give 304 / 250 = 1.
std::uint64_t reading_time_seconds(std::uint64_t words) { return (words * 60 + 124) / 250; }

// Counts the items in parallel, then sums, ranks the words and tags on the calling thread. A null
// `engine` skips tagging; if tagging fails, the whole result is an error and not a partial set of
// figures.
std::expected<ProjectStatistics, CommandError> statistics_of_items(const std::vector<std::string>& items,
                                                                   const PosEngine* engine,
                                                                   bool scope_is_selection) {
  const bool tagging = engine != nullptr;
  // Each item writes its own slot and each worker its own map and buffer, so the counting needs no
  // locks. Indexing by item also keeps the later sums and sentences in manuscript order, however
  // the work was shared out.
  std::vector<ItemFigures> figures(items.size());
  const std::size_t threads = thread_count_for(items);
  std::vector<FrequencyMap> frequencies(threads);
  std::vector<std::string> scratch(threads);
  // Turns an exception from the counting, such as a failed allocation, into an error result.
  try {
    util_io::parallel_for(items.size(), threads, [&](std::size_t worker, std::size_t i) {
      figures[i] = count_item(items[i], tagging, frequencies[worker], scratch[worker]);
    });
  } catch (const std::exception& e) {
    return std::unexpected(internal_error(std::string("statistics failed: ") + e.what()));
  }

  ProjectStatistics s;
  s.scope_is_selection = scope_is_selection;
  s.document_count = items.size();
  std::uint64_t sentence_ends = 0;
  bool all_blank = true;
  std::vector<PosSentence> sentences;
  for (std::size_t i = 0; i < figures.size(); ++i) {
    ItemFigures& f = figures[i];
    s.word_count += f.words;
    // The first item sets both extremes; otherwise the minimum would start from 0 and stay there.
    s.longest_document_words = i == 0 ? f.words : std::max(s.longest_document_words, f.words);
    s.shortest_document_words = i == 0 ? f.words : std::min(s.shortest_document_words, f.words);
    s.char_count += f.chars;
    s.char_count_no_spaces += f.chars_no_spaces;
    s.paragraph_count += f.paragraphs;
    sentence_ends += f.sentence_ends;
    all_blank = all_blank && f.blank;
    if (tagging) std::move(f.sentences.begin(), f.sentences.end(), std::back_inserter(sentences));
  }
  // The floor of one applies to the manuscript as a whole: three items without any sentence end
  // give 1, not 3. An empty list leaves `all_blank` true and gives 0.
  s.sentence_count = all_blank ? 0 : std::max<std::uint64_t>(sentence_ends, 1);

  const std::uint64_t w = s.word_count;
  // The averages round down, and an empty manuscript gives 0 instead of dividing by zero.
  s.avg_paragraph_words = div_or_zero(w, s.paragraph_count);
  s.avg_sentence_words = div_or_zero(w, s.sentence_count);
  s.avg_document_words = div_or_zero(w, s.document_count);
  s.paperback_pages = paperback_pages(w);
  s.printed_pages = printed_pages(w);
  s.reading_time_seconds = reading_time_seconds(w);

  // thread_count_for returns at least 1, so there is always a first map, and the others are added
  // into it.
  FrequencyMap& merged = frequencies[0];
  for (std::size_t k = 1; k < frequencies.size(); ++k) {
    for (auto& [word, count] : frequencies[k]) merged[word] += count;
  }
  std::vector<WordFrequencyEntry> entries;
  entries.reserve(merged.size());
  for (auto& [word, count] : merged) entries.push_back(WordFrequencyEntry{word, count});
  // Ties need the second key: without it, words of equal count would follow the hash map's order
  // and the list could vary.
  const auto by_count_then_bytes = [](const WordFrequencyEntry& a, const WordFrequencyEntry& b) {
    if (a.count != b.count) return a.count > b.count;
    return a.word < b.word;  // std::string compares as unsigned bytes
  };
  const std::size_t kept = std::min(entries.size(), kWordFrequencyLimit);
  // Only the entries that will be kept are put in order, which is cheaper than sorting a whole
  // vocabulary.
  std::partial_sort(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(kept), entries.end(),
                    by_count_then_bytes);
  // Must be worked out before the resize below, which loses the original number of entries.
  s.word_frequency_truncated = entries.size() > kWordFrequencyLimit;
  entries.resize(kept);
  s.word_frequency = std::move(entries);

  if (tagging) {
    auto tagged = tag_sentence(*engine, sentences);
    if (!tagged) return std::unexpected(internal_error(std::move(tagged.error())));
    PosCounts counts;
    for (const TaggedSentence& sentence : *tagged) {
      for (const TaggedToken& token : sentence) {
        // The three tests are independent, so one token can add to more than one count.
        if (token.tag == UposTag::ADJ) ++counts.adjective_count;
        if (token.is_adverb_heuristic) ++counts.adverb_count;
        if (token.is_gerund) ++counts.gerund_count;
      }
    }
    // Assigned only when an engine was given, which sets "not tagged" apart from "tagged and found
    // none".
    s.pos_counts = counts;
  }
  return s;
}

}  // namespace velmora::command_api

// The counting rules of the statistics, against hand-counted texts.
#include <gtest/gtest.h>

#include <atomic>

#include "velmora/command-api/json_bridge.hpp"
#include "velmora/command-api/statistics.hpp"

namespace velmora::command_api {
namespace {

// A run of terminators ends one sentence, so "What?!" counts once. A closing quote may follow the
// run, but in "(It ended.) Then" the bracket keeps the full stop from counting. A full stop after
// a single letter is an initial, and one between digits is part of the number. Text left over
// after the last end counts as one more sentence, while white space alone gives none.
TEST(SentenceScanner, counts_ends_by_the_terminator_rules) {
  const std::pair<std::string, std::uint64_t> cases[] = {
      {"", 0},
      {" \t\n\xE2\x80\x83\n", 0},
      {"no terminator at all", 1},
      {"J. R. Smith wrote it.", 1},
      {"Pi is 3.14 or so", 1},
      {"Wait... What?!", 2},
      {"He said \xE2\x80\x9CStop.\xE2\x80\x9D Then he left.", 2},
      {"Use e.g. this one.", 2},
      {"(It ended.) Then", 1},
      {"It rang.\nShe ran!", 2},
      {"Version 2.0.1 shipped", 1},
      {"\xC2\xBFQu\xC3\xA9 hora es? Son las tres\xE2\x80\xA6 \xC2\xA1Vamos!", 3},
      {"Lo dijo \xC3\x81. P\xC3\xA9rez.", 1},  // Á. is an initial
      {"La Sra. Ruiz lleg\xC3\xB3.", 2},        // two letters: an end
      {"...", 1},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(count_sentences(text), expected) << text;
}

// A line holding only spaces, tabs or a carriage return is blank, so files with Windows line ends
// split in the same places. Several blank lines in a row separate just once, and blank lines at
// the start or end add nothing.
TEST(Paragraphs, count_runs_of_non_blank_lines) {
  const std::pair<std::string, std::uint64_t> cases[] = {
      {"", 0},          {"\n\n", 0},          {"one", 1},          {"a\nb\n\nc\n", 2},
      {"a\r\n\r\nb", 2}, {"a\n \t\nb\n\n\n", 2}, {"\n\na\nb", 1},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(count_paragraphs(text), expected) << text;
}

TEST(FrequencyWords, lower_case_fully_then_trim_non_alphanumeric_ends) {
  const std::pair<std::string, std::string> cases[] = {
      {"Hello,", "hello"},
      {"HELLO!", "hello"},
      {"\xC2\xA1Hola!", "hola"},
      {"\xE2\x80\x94", ""},
      {"-", ""},
      {"don't", "don't"},
      {"Well-known", "well-known"},
      {"(1984)", "1984"},
      {"\xC2\xBD", "\xC2\xBD"},                                         // ½ is numeric
      {"\xC3\x89l.", "\xC3\xA9l"},                                      // Él. → él
      {"\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x9F\xCE\xA3", "\xCF\x83\xCE\xBF\xCF\x86\xCE\xBF\xCF\x82"},  // final sigma
      {"\xC4\xB0stanbul", "i\xCC\x87stanbul"},                          // İ → i + combining dot
      {"\xC2\xAB" "Ven\xC2\xBB,", "ven"},
  };
  for (const auto& [token, word] : cases) EXPECT_EQ(frequency_word(token), word) << token;
}

TEST(Estimates, pages_and_reading_time_round_as_the_dialog_shows_them) {
  struct Case {
    std::uint64_t words, paperback, printed, seconds;
  };
  // Pages round up: 350 words fill one paperback page and 351 need a second, while a printed page
  // holds 280. Reading time takes 250 words a minute and rounds to the nearest second, so 1 word
  // (0.24 s) gives 0 and 3 words (0.72 s) give 1.
  const Case cases[] = {{0, 0, 0, 0},       {1, 1, 1, 0},       {3, 1, 1, 1},     {250, 1, 1, 60},
                        {280, 1, 1, 67},    {281, 1, 2, 67},    {350, 1, 2, 84},  {351, 2, 2, 84},
                        {100000, 286, 358, 24000}};
  for (const auto& c : cases) {
    EXPECT_EQ(paperback_pages(c.words), c.paperback) << c.words;
    EXPECT_EQ(printed_pages(c.words), c.printed) << c.words;
    EXPECT_EQ(reading_time_seconds(c.words), c.seconds) << c.words;
  }
}

// Lets a test write the expected list as pairs of word and count. The order is kept as written,
// since the comparisons check the order too.
std::vector<WordFrequencyEntry> entries(std::initializer_list<std::pair<const char*, std::uint64_t>> list) {
  std::vector<WordFrequencyEntry> out;
  for (const auto& [w, n] : list) out.push_back({w, n});
  return out;
}

TEST(ManuscriptFigures, an_english_chapter_counted_by_hand) {
  const std::vector<std::string> items = {
      "# The Keeper\n\nMr. J. R. Smith lit the lamp. It was 3.14 hours past dusk... Was it?\n"
      "\"Stop.\" He waited."};
  auto s = statistics_of_items(items, nullptr, false);
  ASSERT_TRUE(s.has_value());
  EXPECT_FALSE(s->scope_is_selection);
  EXPECT_EQ(s->word_count, 20u);
  // The four lines hold 10, 0, 68 and 18 characters, together 96. Three line breaks between them
  // and two more that close the item make 101.
  EXPECT_EQ(s->char_count, 101u);
  EXPECT_EQ(s->char_count_no_spaces, 79u);
  EXPECT_EQ(s->paragraph_count, 2u);
  // The ends are after "Mr.", "lamp.", "dusk...", "it?", "Stop." with its quote, and "waited.".
  // The heading has no terminator and runs on into "Mr.", so it adds no sentence of its own, and
  // the initials J. and R. do not count.
  EXPECT_EQ(s->sentence_count, 6u);
  EXPECT_EQ(s->avg_paragraph_words, 10u);
  // Averages drop the fraction: 20 words in 6 sentences give 3, not 3.33.
  EXPECT_EQ(s->avg_sentence_words, 3u);
  EXPECT_EQ(s->document_count, 1u);
  EXPECT_EQ(s->avg_document_words, 20u);
  EXPECT_EQ(s->longest_document_words, 20u);
  EXPECT_EQ(s->shortest_document_words, 20u);
  EXPECT_EQ(s->paperback_pages, 1u);
  EXPECT_EQ(s->printed_pages, 1u);
  // 20 words at 250 a minute take 4.8 seconds, rounded to 5.
  EXPECT_EQ(s->reading_time_seconds, 5u);
  // Higher counts come first, and equal counts are ordered by the word. Case and punctuation are
  // gone by then, so "Was" and "was" are one entry and "3.14" keeps its inner point.
  EXPECT_EQ(s->word_frequency,
            entries({{"it", 2}, {"the", 2}, {"was", 2}, {"3.14", 1}, {"dusk", 1}, {"he", 1}, {"hours", 1},
                     {"j", 1}, {"keeper", 1}, {"lamp", 1}, {"lit", 1}, {"mr", 1}, {"past", 1}, {"r", 1},
                     {"smith", 1}, {"stop", 1}, {"waited", 1}}));
  EXPECT_FALSE(s->word_frequency_truncated);
  EXPECT_FALSE(s->pos_counts.has_value());
}

TEST(ManuscriptFigures, a_spanish_chapter_counted_by_hand) {
  // The literals are split before "D" and "ez" because a hex escape takes in every hex digit that
  // follows, and both D and e are such digits.
  const std::vector<std::string> items = {
      "\xC2\xBF" "D\xC3\xB3nde est\xC3\xA1 la Sra. N\xC3\xBA\xC3\xB1" "ez? No lo s\xC3\xA9\xE2\x80\xA6 Quiz\xC3\xA1 en el faro.\n\n"
      "\xC2\xAB" "Ven\xC2\xBB, dijo \xC3\x89l a \xC3\x81. P\xC3\xA9rez. \xC2\xA1Ya!"};
  auto s = statistics_of_items(items, nullptr, true);
  ASSERT_TRUE(s.has_value());
  EXPECT_TRUE(s->scope_is_selection);
  EXPECT_EQ(s->word_count, 19u);
  // Characters are counted, not bytes: 54 and 31 on the two text lines, 2 line breaks between the
  // three lines and 2 that close the item. The accented letters take two bytes each but count
  // once.
  EXPECT_EQ(s->char_count, 89u);
  EXPECT_EQ(s->char_count_no_spaces, 68u);
  EXPECT_EQ(s->paragraph_count, 2u);
  // "Sra." ends a sentence because it has more than one letter, while the initial before "Pérez"
  // does not. The others end at "Núñez?", "sé…", "faro.", "Pérez." and "¡Ya!".
  EXPECT_EQ(s->sentence_count, 6u);
  EXPECT_EQ(s->avg_sentence_words, 3u);
  // As many entries as words means that nothing was merged: "el" and "él" stay apart, and so do
  // "a" and "á".
  ASSERT_EQ(s->word_frequency.size(), 19u);
  // One each: ordered by the words' UTF-8 bytes, so accented words follow their plain neighbours.
  std::vector<std::string> words;
  for (const auto& e : s->word_frequency) words.push_back(e.word);
  EXPECT_EQ(words, (std::vector<std::string>{"a", "dijo", "d\xC3\xB3nde", "el", "en", "est\xC3\xA1", "faro", "la",
                                              "lo", "no", "n\xC3\xBA\xC3\xB1" "ez", "p\xC3\xA9rez", "quiz\xC3\xA1",
                                              "sra", "s\xC3\xA9", "ven", "ya", "\xC3\xA1", "\xC3\xA9l"}));
}

TEST(ManuscriptFigures, items_are_documents_separated_by_a_blank_line) {
  // The empty item still counts as a document and sets the shortest length to 0, but it adds no
  // paragraph. The lone dash counts as a word, which gives the last item 5, yet it is missing from
  // the word list because nothing is left of it after trimming.
  auto s = statistics_of_items({"A", "B", "", "Hello, hello HELLO! \xC2\xA1Hola! -"}, nullptr, true);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->document_count, 4u);
  EXPECT_EQ(s->paragraph_count, 3u);
  EXPECT_EQ(s->word_count, 7u);
  EXPECT_EQ(s->longest_document_words, 5u);
  EXPECT_EQ(s->shortest_document_words, 0u);
  // 7 words in 4 documents give 1.75, and the fraction is dropped.
  EXPECT_EQ(s->avg_document_words, 1u);
  EXPECT_EQ(s->word_frequency, entries({{"hello", 3}, {"a", 1}, {"b", 1}, {"hola", 1}}));
}

TEST(ManuscriptFigures, an_empty_manuscript_is_all_zeros) {
  auto s = statistics_of_items({}, nullptr, true);
  ASSERT_TRUE(s.has_value());
  // Default values serve as the expected result, so a field added later is covered as well. It
  // also shows that no average divides by the zero documents, paragraphs or sentences.
  ProjectStatistics zeros;
  zeros.scope_is_selection = true;
  EXPECT_EQ(*s, zeros);
}

TEST(ManuscriptFigures, the_word_list_stops_at_five_hundred) {
  for (const std::size_t distinct : {500u, 501u}) {
    std::string text = "zzz zzz ";
    // The loop makes one word fewer than distinct, because "zzz" is the first. All numbers have
    // four digits, so the order by bytes is also the order by number.
    for (std::size_t i = 1; i < distinct; ++i) text += "w" + std::to_string(1000 + i) + " ";
    auto s = statistics_of_items({text}, nullptr, false);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->word_frequency.size(), 500u);
    // With 500 different words the list is exactly full and nothing is cut. The 501st is w1500,
    // which sorts last among the words that occur once and is the one dropped, so w1499 ends the
    // list in both rounds.
    EXPECT_EQ(s->word_frequency_truncated, distinct == 501u);
    EXPECT_EQ(s->word_frequency.front(), (WordFrequencyEntry{"zzz", 2}));
    EXPECT_EQ(s->word_frequency.back().word, "w1499");
  }
}

TEST(ManuscriptFigures, a_long_manuscript_counted_on_many_threads_matches_one_by_one) {
  std::vector<std::string> items;
  std::uint64_t words = 0, sentences = 0;
  for (int d = 0; d < 64; ++d) {
    std::string body;
    for (int p = 0; p < 200; ++p) body += "The keeper climbed the stairs slowly. Was it late?\n\n";
    // Each paragraph has 6 + 3 words in 2 sentences. Since all bodies are alike, the totals are
    // plain products, 115200 words in all, and a document lost or added twice when the partial
    // results are joined would show.
    words += 200 * 9;
    sentences += 200 * 2;
    items.push_back(std::move(body));
  }
  auto s = statistics_of_items(items, nullptr, false);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->word_count, words);
  EXPECT_EQ(s->sentence_count, sentences);
  EXPECT_EQ(s->paragraph_count, 64u * 200u);
  // "The" and "the" occur once each in a paragraph, which makes 25600 over all documents.
  EXPECT_EQ(s->word_frequency.front(), (WordFrequencyEntry{"the", 2 * 200 * 64}));
}

// Tags from fixed word lists, counting its calls.
class WordListTagger final : public PosEngine {
 public:
  // The defaults give a working engine. With fail set, the engine still reports the given state
  // and only tag() returns an error, so the failure appears after the engine has been chosen.
  explicit WordListTagger(PosStatus::Kind kind = PosStatus::Kind::ready, bool fail = false) : kind_(kind), fail_(fail) {}
  PosStatus status() const override { return PosStatus{kind_, 0.0, {}}; }
  std::expected<std::vector<TaggedSentence>, std::string> tag(const std::vector<PosSentence>& sentences) const override {
    ++calls;
    // Holds the sentences of the latest call only. The members are mutable because tag() is const
    // in the interface.
    seen = sentences;
    if (fail_) return std::unexpected(std::string("internal state lock poisoned"));
    std::vector<TaggedSentence> out;
    for (const auto& sentence : sentences) {
      TaggedSentence tagged;
      for (const auto& token : sentence) {
        // Every token starts as a noun, with the two flags set by its ending alone: "ly" for an
        // adverb and "ing" for a gerund. Matching is by exact case.
        TaggedToken t{token, UposTag::NOUN, token.ends_with("ly"), token.ends_with("ing")};
        if (token == "old" || token == "dark") t.tag = UposTag::ADJ;
        tagged.push_back(t);
      }
      out.push_back(tagged);
    }
    return out;
  }
  mutable std::atomic<int> calls{0};
  mutable std::vector<PosSentence> seen;

 private:
  PosStatus::Kind kind_;
  bool fail_;
};

TEST(PartsOfSpeech, every_sentence_goes_to_the_tagger_in_one_call) {
  WordListTagger tagger;
  auto s = statistics_of_items({"The old man was *slowly* walking. Dark night!", "Quietly singing?"}, &tagger, false);
  ASSERT_TRUE(s.has_value());
  // One call for both items: the sentences are gathered over the whole manuscript first, without
  // joining a sentence across two items.
  EXPECT_EQ(tagger.calls, 1);
  // The tokens arrive without emphasis marks and punctuation but with their capitals, unlike the
  // words of the frequency list.
  EXPECT_EQ(tagger.seen, (std::vector<PosSentence>{{"The", "old", "man", "was", "slowly", "walking"},
                                                    {"Dark", "night"},
                                                    {"Quietly", "singing"}}));
  EXPECT_EQ(s->pos_counts, (PosCounts{1, 2, 2}));  // "Dark" is not in the list; "old" is

  auto empty = statistics_of_items({}, &tagger, false);
  ASSERT_TRUE(empty.has_value());
  // With an engine the counts are present even for an empty manuscript, as zeros. Absent counts
  // mean that no engine was used.
  EXPECT_EQ(empty->pos_counts, PosCounts{});
}

TEST(PartsOfSpeech, a_failing_tagger_fails_the_request) {
  WordListTagger broken(PosStatus::Kind::ready, true);
  // An error from the engine is passed on as the result of the whole request, with no figures
  // returned beside it.
  auto s = statistics_of_items({"One. Two."}, &broken, false);
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().kind, ErrorKind::internal);
}

TEST(PartsOfSpeech, only_the_exact_codes_choose_an_engine) {
  const auto en = std::make_shared<WordListTagger>();
  const auto es = std::make_shared<WordListTagger>();
  using Handle = std::shared_ptr<WordListTagger>;
  EXPECT_EQ(engine_for_lang<Handle>("en", en, es), en);
  EXPECT_EQ(engine_for_lang<Handle>("es", en, es), es);
  // A code that matches neither language gives a null handle, not a default engine. Prefixes such
  // as "e" and longer forms such as "en-US" do not match.
  for (const char* code : {"EN", "en-US", "fr", "", "e"}) EXPECT_FALSE(engine_for_lang<Handle>(code, en, es)) << code;
}

TEST(StatisticsWire, keys_in_the_dialog_order) {
  ProjectStatistics s;
  s.word_count = 3;
  s.word_frequency = entries({{"a", 2}});
  // The text is compared as a whole, so a change in the order of the keys fails here. Missing
  // part-of-speech counts are written as null and not left out.
  EXPECT_EQ(project_statistics_to_json(s).dump(),
            R"({"scopeIsSelection":false,"wordCount":3,"charCount":0,"charCountNoSpaces":0,"paragraphCount":0,)"
            R"("sentenceCount":0,"avgParagraphWords":0,"avgSentenceWords":0,"documentCount":0,"avgDocumentWords":0,)"
            R"("longestDocumentWords":0,"shortestDocumentWords":0,"paperbackPages":0,"printedPages":0,)"
            R"("readingTimeSeconds":0,"wordFrequency":[{"word":"a","count":2}],"wordFrequencyTruncated":false,)"
            R"("posCounts":null})");
  s.pos_counts = PosCounts{1, 2, 3};
  EXPECT_EQ(project_statistics_to_json(s)["posCounts"].dump(), R"({"adjectiveCount":1,"adverbCount":2,"gerundCount":3})");
  EXPECT_EQ(quick_stats_to_json(QuickStats{5, 2}).dump(), R"({"wordCount":5,"documentCount":2})");
}

TEST(StatisticsWire, the_scope_reads_whole_or_documents) {
  namespace json = util_io::json;
  // The parse result is dereferenced without a check, so the texts below must be valid JSON, and
  // only the reading of the scope is under test.
  const auto read = [](std::string_view text) { return read_stats_scope(*json::parse(text)); };
  EXPECT_EQ(read(R"({"kind":"whole","extra":1})"), StatsScope{});
  // A repeated ulid survives the reading, which is what lets a selection count a document twice.
  EXPECT_EQ(read(R"({"kind":"documents","ulids":["A","A"]})"), (StatsScope{true, {"A", "A"}}));
  EXPECT_EQ(read(R"({"kind":"documents"})").error().description, "missing field `ulids`");
  EXPECT_EQ(read(R"({"kind":"folder"})").error().description, "unknown variant `folder`, expected `whole` or `documents`");
  EXPECT_EQ(read(R"({})").error().description, "missing field `kind`");
}

}  // namespace
}  // namespace velmora::command_api

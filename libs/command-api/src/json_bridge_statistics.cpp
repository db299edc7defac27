// The statistics' wire objects.
#include "velmora/command-api/json_bridge.hpp"

#include "velmora/command-api/statistics.hpp"

namespace velmora::command_api {

Json project_statistics_to_json(const ProjectStatistics& s) {
  // The wire keys are the camel case forms of the field names, so word_count goes out as
  // "wordCount". The values are copied as they are; no average or total is worked out here.
  Json out = Json::object();
  out["scopeIsSelection"] = s.scope_is_selection;
  out["wordCount"] = s.word_count;
  out["charCount"] = s.char_count;
  out["charCountNoSpaces"] = s.char_count_no_spaces;
  out["paragraphCount"] = s.paragraph_count;
  out["sentenceCount"] = s.sentence_count;
  out["avgParagraphWords"] = s.avg_paragraph_words;
  out["avgSentenceWords"] = s.avg_sentence_words;
  out["documentCount"] = s.document_count;
  out["avgDocumentWords"] = s.avg_document_words;
  out["longestDocumentWords"] = s.longest_document_words;
  out["shortestDocumentWords"] = s.shortest_document_words;
  out["paperbackPages"] = s.paperback_pages;
  out["printedPages"] = s.printed_pages;
  out["readingTimeSeconds"] = s.reading_time_seconds;
  // The words keep the order of the source list, and an empty list gives [].
  // "wordFrequencyTruncated" is sent beside it, since the list alone does not show whether it was
  // cut short.
  Json words = Json::array();
  for (const WordFrequencyEntry& e : s.word_frequency) {
    Json entry = Json::object();
    entry["word"] = e.word;
    entry["count"] = e.count;
    words.push_back(std::move(entry));
  }
  out["wordFrequency"] = std::move(words);
  out["wordFrequencyTruncated"] = s.word_frequency_truncated;
  // The counts by part of speech are optional. Without them the key is still written, as null, so
  // "not counted" is not mistaken for three zeros.
  if (s.pos_counts) {
    Json pos = Json::object();
    pos["adjectiveCount"] = s.pos_counts->adjective_count;
    pos["adverbCount"] = s.pos_counts->adverb_count;
    pos["gerundCount"] = s.pos_counts->gerund_count;
    out["posCounts"] = std::move(pos);
  } else {
    out["posCounts"] = nullptr;
  }
  return out;
}

Json quick_stats_to_json(const QuickStats& s) {
  Json out = Json::object();
  // Uses the same key names as the full statistics, so a reader can take these two figures from
  // either reply.
  out["wordCount"] = s.word_count;
  out["documentCount"] = s.document_count;
  return out;
}

}  // namespace velmora::command_api

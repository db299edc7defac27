#include "velmora/command-api/statistics.hpp"

namespace velmora::command_api {

namespace json = util_io::json;

util_io::json::Result<StatsScope> read_stats_scope(const json::Value& value) {
  if (!value.is_object()) return std::unexpected(json::invalid_type(value, "internally tagged enum StatsScopeDto"));
  const json::Value* kind = nullptr;
  for (const json::Member& m : value.members()) {
    if (m.key != "kind") continue;
    if (kind != nullptr) return std::unexpected(json::duplicate_field(m));
    kind = &m.value;
  }
  if (kind == nullptr) return std::unexpected(json::missing_field(value, "kind"));
  static constexpr std::string_view kinds[] = {"whole", "documents"};
  auto which = json::get_variant(*kind, kinds);
  if (!which) return std::unexpected(which.error());
  StatsScope scope;
  scope.documents = *which == 1;
  const auto ignore = [](const json::Value&) -> json::Status { return {}; };
  json::Status done = scope.documents
      ? json::read_object(value, "struct variant StatsScopeDto::Documents",
                          {json::required("kind", ignore), json::required("ulids", [&](const json::Value& v) {
                             return json::assign(scope.ulids, json::get_string_list(v));
                           })})
      : json::read_object(value, "struct variant StatsScopeDto::Whole", {json::required("kind", ignore)});
  if (!done) return std::unexpected(done.error());
  return scope;
}

nlohmann::ordered_json project_statistics_to_json(const ProjectStatistics& s) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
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
  nlohmann::ordered_json words = nlohmann::ordered_json::array();
  for (const WordFrequencyEntry& e : s.word_frequency) {
    nlohmann::ordered_json entry = nlohmann::ordered_json::object();
    entry["word"] = e.word;
    entry["count"] = e.count;
    words.push_back(std::move(entry));
  }
  out["wordFrequency"] = std::move(words);
  out["wordFrequencyTruncated"] = s.word_frequency_truncated;
  if (s.pos_counts) {
    nlohmann::ordered_json pos = nlohmann::ordered_json::object();
    pos["adjectiveCount"] = s.pos_counts->adjective_count;
    pos["adverbCount"] = s.pos_counts->adverb_count;
    pos["gerundCount"] = s.pos_counts->gerund_count;
    out["posCounts"] = std::move(pos);
  } else {
    out["posCounts"] = nullptr;
  }
  return out;
}

nlohmann::ordered_json quick_stats_to_json(const QuickStats& s) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["wordCount"] = s.word_count;
  out["documentCount"] = s.document_count;
  return out;
}

}  // namespace velmora::command_api

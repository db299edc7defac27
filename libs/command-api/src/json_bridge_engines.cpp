// The grammar service's status and issues, and the thesaurus reply, as the interface reads them.
#include "velmora/command-api/json_bridge.hpp"

#include "velmora/command-api/languagetool_ops.hpp"
#include "velmora/command-api/thesaurus_ops.hpp"

namespace velmora::command_api {

using languagetool::LtStatus;

Json lt_status_to_json(const LtStatus& status) {
  // A default Json is null and turns into an object at the first keyed assignment below, so "kind"
  // is present for each status.
  Json out;
  out["kind"] = std::string(languagetool::kind_name(status.kind));
  // Only the fields that belong to the current kind are added; a reader must look at "kind" before
  // it expects "total" or "message".
  switch (status.kind) {
    case LtStatus::Kind::downloading:
      out["downloaded"] = status.progress.downloaded;
      // The total may not be known during a download; it is then null, while "downloaded" is still
      // reported.
      out["total"] = status.progress.total ? Json(*status.progress.total) : Json(nullptr);
      break;
    case LtStatus::Kind::ready: out["using_system_java"] = status.using_system_java; break;
    case LtStatus::Kind::error: out["message"] = status.message; break;
    default: break;
  }
  return out;
}

Json grammar_issues_to_json(const std::vector<languagetool::GrammarIssue>& issues) {
  // No issues gives [], so the result can be looped over without a null check.
  Json out = Json::array();
  for (const auto& i : issues) {
    Json item;
    item["start"] = i.start;
    item["end"] = i.end;
    item["original"] = i.original;
    item["suggestion"] = i.suggestion;
    out.push_back(std::move(item));
  }
  return out;
}

Json thesaurus_reply_to_json(const ThesaurusReply& reply) {
  Json out = Json::object();
  out["word"] = reply.word;
  // The lemma is left out when there is none, and so are a sense's "pos" and "definition" below.
  // The synonym and antonym keys are written for each sense.
  if (reply.lemma) out["lemma"] = *reply.lemma;
  out["lemma_hint_available"] = reply.lemma_hint_available;
  Json senses = Json::array();
  for (const auto& sense : reply.senses) {
    Json s = Json::object();
    if (sense.pos) s["pos"] = *sense.pos;
    if (sense.definition) s["definition"] = *sense.definition;
    s["synonyms"] = sense.synonyms;
    s["antonyms"] = sense.antonyms;
    senses.push_back(std::move(s));
  }
  out["senses"] = std::move(senses);
  return out;
}

}  // namespace velmora::command_api

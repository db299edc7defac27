// The dispatcher's edge, where nlohmann meets command-api: conversions between the general JSON
// value of commands and events (Json) and the strict layer's value (util_io::json::Value)
// through which the files Velmora writes are read and written, and the wire objects of
// command-api's records (the error, the binder, the document reply, the project metadata, snapshots, comments,
// statistics, imports, backups, the grammar service, the thesaurus). The operations themselves return the records; command bodies
// encode them here. Pure functions; safe from any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "velmora/command-api/command_error.hpp"
#include "velmora/util-io/json.hpp"

namespace velmora::backup_service {
struct BackupEntry;
}
namespace velmora::snapshot_service {
struct SnapshotEntry;
struct TextDiff;
}  // namespace velmora::snapshot_service
namespace velmora::languagetool {
struct LtStatus;
struct GrammarIssue;
}  // namespace velmora::languagetool

namespace velmora::command_api {

struct BinderNodeDto;
struct NodePathChangeDto;
struct BinderNodeMetaDto;
struct DocumentReply;
struct Comment;
struct ProjectMeta;
struct ProjectStatistics;
struct QuickStats;
struct ImportDetect;
struct ImportDocumentReply;
struct BackupDirView;
struct ThesaurusReply;

using Json = nlohmann::ordered_json;

Json to_json(const util_io::json::Value& value);
util_io::json::Value to_strict_value(const Json& value);

// A 32-bit float as a JSON number written in the float's shortest form (0.9, not the
// 0.8999999761581421 of its widened double), as the project's files write it.
Json f32_json(float value);

// {"kind", "message", "details"?} in that order; "details" is left out, never null, when absent.
Json serialize_command_error(const CommandError& error);

// ---- records (each object's keys in wire order) -------------------------------------------

Json to_json(const BinderNodeDto& dto);
Json to_json(const NodePathChangeDto& dto);
Json to_json(const BinderNodeMetaDto& dto);

// The reply of read_document_cmd: keys ulid … content_hash in order, absent values null,
// "extra" left out when empty.
Json document_reply_json(const DocumentReply& reply);
// Its JSON text.
std::string document_reply_to_json(const DocumentReply& reply);

// The reply of get_project_meta: fields in declaration order; font, word_target and
// word_deadline left out when absent.
Json project_meta_json(const ProjectMeta& meta);

// {"id","node_ulid","taken_at","kind" (display form),"label","content_hash","word_count"}
Json snapshot_info_to_json(const snapshot_service::SnapshotEntry& entry);
Json snapshot_infos_to_json(const std::vector<snapshot_service::SnapshotEntry>& entries);
// {"ops":[{"op":"equal"|"insert"|"delete","text":…},…]}
Json text_diff_to_json(const snapshot_service::TextDiff& diff);

// The comment file's keys and order; the interface receives it compact.
Json comment_to_json(const Comment& comment);
Json comments_to_json(const std::vector<Comment>& comments);

Json project_statistics_to_json(const ProjectStatistics& stats);
Json quick_stats_to_json(const QuickStats& stats);

// {"format", "suggestedName", "nodeCount"} in that order.
Json import_detect_to_json(const ImportDetect& detect);
// {"ulid", "diskPath", "report": {"headings", "paragraphs", "lists", "images", "dropped"}}.
Json to_json(const ImportDocumentReply& reply);

Json backup_entry_to_json(const backup_service::BackupEntry& entry);
Json backup_dir_view_to_json(const BackupDirView& view);

// {"kind":"ready","using_system_java":true}, {"kind":"downloading","downloaded":5,"total":null}, …
Json lt_status_to_json(const languagetool::LtStatus& status);
// Keys start, end, original, suggestion.
Json grammar_issues_to_json(const std::vector<languagetool::GrammarIssue>& issues);

// Keys in the order word, lemma (when present), lemma_hint_available, senses.
Json thesaurus_reply_to_json(const ThesaurusReply& reply);

}  // namespace velmora::command_api

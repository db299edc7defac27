// The document road's conversions: reply JSON, front-matter values between YAML and JSON, the
// command error of a document failure, wiki-link markers and the project's display name.
#include <cmath>
#include <limits>
#include <type_traits>
#include <variant>

#include "velmora/command-api/document_ops.hpp"
#include "velmora/project-model/settings.hpp"

namespace velmora::command_api {

namespace dio = document_io;
namespace fs = std::filesystem;

namespace {

template <typename T>
Json optional_json(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

Json yaml_number_to_json(const dio::YamlNumber& number) {
  return std::visit(
      [](auto n) -> Json {
        using T = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<T, std::uint64_t>) {
          if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return Json(static_cast<double>(n));
          }
          return Json(static_cast<std::int64_t>(n));
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          return Json(n);
        } else {
          return std::isfinite(n) ? Json(n) : Json(nullptr);
        }
      },
      number.value);
}

Json yaml_to_json(const dio::YamlValue& value);

// Byte-sorted keys; a key given twice keeps its first value, as the YAML reader's lookups do.
Json sorted_object(std::map<std::string, Json> entries) {
  Json out = Json::object();
  for (auto& [key, value] : entries) out[key] = std::move(value);
  return out;
}

Json yaml_to_json(const dio::YamlValue& value) {
  const dio::YamlValue& v = value.untagged();
  if (v.is_null()) return nullptr;
  if (const bool* b = v.as_bool()) return *b;
  if (const dio::YamlNumber* n = v.as_number()) return yaml_number_to_json(*n);
  if (const std::string* s = v.as_string()) return *s;
  if (const dio::YamlSequence* seq = v.as_sequence()) {
    Json out = Json::array();
    for (const auto& item : *seq) out.push_back(yaml_to_json(item));
    return out;
  }
  if (const dio::YamlMapping* map = v.as_mapping()) {
    std::map<std::string, Json> entries;
    for (const auto& entry : *map) {
      if (const std::string* key = entry.key.as_string()) entries.emplace(*key, yaml_to_json(entry.value));
    }
    return sorted_object(std::move(entries));
  }
  return nullptr;
}

}  // namespace

Json document_reply_json(const DocumentReply& reply) {
  Json out = Json::object();
  out["ulid"] = reply.ulid;
  out["title"] = reply.title;
  out["synopsis"] = optional_json(reply.synopsis);
  out["language"] = optional_json(reply.language);
  out["label"] = optional_json(reply.label);
  out["status"] = optional_json(reply.status);
  out["notes"] = optional_json(reply.notes);
  out["keywords"] = reply.keywords;
  out["target"] = optional_json(reply.target);
  out["deadline"] = optional_json(reply.deadline);
  if (reply.extra.is_object() && !reply.extra.empty()) out["extra"] = reply.extra;
  out["body"] = reply.body;
  out["content_hash"] = reply.content_hash;
  return out;
}

std::string document_reply_to_json(const DocumentReply& reply) { return document_reply_json(reply).dump(); }

util_io::json::Value document_changed_payload(std::string_view rel_path, std::string_view new_hash) {
  namespace sj = util_io::json;
  return sj::Value::object({{"path", {}, sj::Value::string(std::string(rel_path))},
                            {"new_hash", {}, sj::Value::string(std::string(new_hash))}});
}

CommandError document_error_to_command_error(const dio::DocumentError& error) {
  using Kind = dio::DocumentError::Kind;
  switch (error.kind) {
    case Kind::Io: return CommandError::io(error.io_error.message());
    case Kind::Write: return CommandError::io(error.write_error.message());
    case Kind::Conflict: {
      CommandError out = CommandError::conflict(std::string(kConflictMessage));
      out.details = ErrorDetails{{{"expected", error.expected_hash}, {"actual", error.actual_hash}}};
      return out;
    }
    case Kind::Yaml: return CommandError::project_format(error.yaml_message);
    // Such a file is never overwritten; the writer must see why it cannot be opened.
    case Kind::InvalidUtf8: return CommandError::project_format(error.message());
    // The caller's metadata passes a limit of the reader: nothing was written.
    case Kind::Unreadable: return CommandError::invalid_input(error.message());
  }
  return CommandError::internal(error.message());
}

Json extra_yaml_to_json(const std::map<std::string, dio::YamlValue>& extra) {
  Json out = Json::object();
  for (const auto& [key, value] : extra) out[key] = yaml_to_json(value);
  return out;
}

dio::YamlValue json_to_yaml(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return dio::YamlValue(dio::YamlNull{});
    case Json::value_t::boolean: return dio::YamlValue(value.get<bool>());
    case Json::value_t::number_unsigned: return dio::YamlValue(dio::YamlNumber{value.get<std::uint64_t>()});
    case Json::value_t::number_integer: return dio::YamlValue(dio::YamlNumber{value.get<std::int64_t>()});
    case Json::value_t::number_float: return dio::YamlValue(dio::YamlNumber{value.get<double>()});
    case Json::value_t::string: return dio::YamlValue(value.get<std::string>());
    case Json::value_t::array: {
      dio::YamlSequence seq;
      for (const auto& item : value) seq.push_back(json_to_yaml(item));
      return dio::YamlValue(std::move(seq));
    }
    case Json::value_t::object: {
      dio::YamlMapping map;
      for (const auto& [key, item] : value.items()) {
        map.push_back(dio::YamlMappingEntry{dio::YamlValue(key), json_to_yaml(item)});
      }
      return dio::YamlValue(std::move(map));
    }
    default: return dio::YamlValue(dio::YamlNull{});
  }
}

dio::DocumentMeta meta_from_args(const MetaArgs& meta) {
  dio::DocumentMeta out;
  static_cast<dio::DocumentFields&>(out) = meta;
  out.id = meta.id;
  if (meta.extra.is_object()) {
    for (const auto& [key, item] : meta.extra.items()) out.extra[key] = json_to_yaml(item);
  }
  return out;
}

std::vector<std::string> wiki_link_targets(std::string_view body) {
  constexpr std::string_view open = "<!--wl:";
  constexpr std::string_view close = "-->";
  constexpr std::string_view blanks = " \t\r\n\f\v";
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (true) {
    const std::size_t start = body.find(open, pos);
    if (start == std::string_view::npos) break;
    const std::size_t content_start = start + open.size();
    const std::size_t end = body.find(close, content_start);
    if (end == std::string_view::npos) break;
    std::string_view target = body.substr(content_start, end - content_start);
    target = target.substr(0, target.find('|'));
    const std::size_t first = target.find_first_not_of(blanks);
    target = first == std::string_view::npos ? std::string_view{}
                                             : target.substr(first, target.find_last_not_of(blanks) - first + 1);
    if (target.size() == 26) out.emplace_back(target);
    pos = end + close.size();
  }
  return out;
}

std::string project_display_name(const fs::path& root) {
  if (auto settings = project_model::load_settings(root); settings && !settings->name.empty()) {
    return settings->name;
  }
  fs::path folder = root;
  if (!folder.has_filename()) folder = folder.parent_path();
  return folder.stem().string();
}

}  // namespace velmora::command_api

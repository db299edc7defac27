// The document road's conversions: front-matter values between YAML and JSON, the
// command error of a document failure, wiki-link markers and the project's display name.
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <type_traits>
#include <unordered_map>
#include <variant>

#include "velmora/command-api/document_ops.hpp"
#include "velmora/project-model/settings.hpp"

namespace velmora::command_api {

namespace dio = document_io;
namespace fs = std::filesystem;
namespace sj = util_io::json;

namespace {

// Integers up to 2^63 - 1 stay integers; a larger unsigned one, such as 2^63, becomes a double.
// Infinities and NaN have no JSON form and become null.
sj::Value yaml_number_to_value(const dio::YamlNumber& number) {
  return std::visit(
      [](auto n) -> sj::Value {
        using T = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<T, std::uint64_t>) {
          if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return sj::Value::f64(static_cast<double>(n));
          }
          return sj::Value::u64(n);
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          return sj::Value::i64(n);
        } else {
          return std::isfinite(n) ? sj::Value::f64(n) : sj::Value::null();
        }
      },
      number.value);
}

sj::Value yaml_to_value(const dio::YamlValue& value);

// Byte-sorted keys; a key given twice keeps its first value, as the YAML reader's lookups do.
sj::Value sorted_object(std::map<std::string, sj::Value> entries) {
  std::vector<sj::Member> members;
  members.reserve(entries.size());
  for (auto& [key, value] : entries) members.push_back(sj::Member{key, {}, std::move(value)});
  return sj::Value::object(std::move(members));
}

// Shows a YAML value as JSON, with some loss: tags are dropped, mapping keys are sorted, and
// entries whose key is not text are left out. kept_value makes up for this loss when the page
// sends the value back.
sj::Value yaml_to_value(const dio::YamlValue& value) {
  const dio::YamlValue& v = value.untagged();
  if (v.is_null()) return sj::Value::null();
  if (const bool* b = v.as_bool()) return sj::Value::boolean(*b);
  if (const dio::YamlNumber* n = v.as_number()) return yaml_number_to_value(*n);
  if (const std::string* s = v.as_string()) return sj::Value::string(*s);
  if (const dio::YamlSequence* seq = v.as_sequence()) {
    std::vector<sj::Value> items;
    items.reserve(seq->size());
    for (const auto& item : *seq) items.push_back(yaml_to_value(item));
    return sj::Value::array(std::move(items));
  }
  if (const dio::YamlMapping* map = v.as_mapping()) {
    std::map<std::string, sj::Value> entries;
    for (const auto& entry : *map) {
      // emplace does nothing for a key already present, which is what keeps the first value.
      if (const std::string* key = entry.key.as_string()) entries.emplace(*key, yaml_to_value(entry.value));
    }
    return sorted_object(std::move(entries));
  }
  return sj::Value::null();
}

// Equal as the page hands values back: numbers by value as the page holds them, a double
// (2.0 returns as 2, an integer past 2^53 as its nearest double), object members in any order.
bool same_as_sent(const sj::Value& read, const sj::Value& sent) {
  // A change of type is always a change: the text "2" is not the number 2.
  if (read.type() != sent.type()) return false;
  switch (read.type()) {
    case sj::Type::number: {
      const auto as_double = [](const sj::Number& n) {
        switch (n.kind) {
          case sj::Number::Kind::u64: return static_cast<double>(n.u);
          case sj::Number::Kind::i64: return static_cast<double>(n.i);
          case sj::Number::Kind::f64: break;
        }
        return n.f;
      };
      // So 2 equals 2.0, and 9007199254740993 equals 9007199254740992, because both become the
      // same double.
      return as_double(read.as_number()) == as_double(sent.as_number());
    }
    case sj::Type::array: {
      const auto& a = read.items();
      const auto& b = sent.items();
      return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), same_as_sent);
    }
    case sj::Type::object: {
      // normalized brings the members of both sides into the same order, so they can be compared
      // pair by pair.
      const sj::Value a = read.normalized();
      const sj::Value b = sent.normalized();
      return a.members().size() == b.members().size() &&
             std::equal(a.members().begin(), a.members().end(), b.members().begin(),
                        [](const sj::Member& x, const sj::Member& y) {
                          return x.key == y.key && same_as_sent(x.value, y.value);
                        });
    }
    default: return read == sent;
  }
}

}  // namespace

sj::Value document_changed_payload(std::string_view rel_path, std::string_view new_hash) {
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
      // Both hashes go along, so the receiver can tell which version was expected and which was
      // found.
      out.details = ErrorDetails{{{"expected", error.expected_hash}, {"actual", error.actual_hash}}};
      return out;
    }
    case Kind::Yaml: return CommandError::project_format(error.yaml_message);
    // Such a file is never overwritten; the writer must see why it cannot be opened.
    case Kind::InvalidUtf8: return CommandError::project_format(error.message());
    // The caller's metadata passes a limit of the reader: nothing was written.
    case Kind::Unreadable: return CommandError::invalid_input(error.message());
  }
  // Reached only for a kind outside the cases above.
  return CommandError::internal(error.message());
}

// The top level is ordered by the map itself; nested mappings are sorted by yaml_to_value.
sj::Value extra_yaml_to_json(const std::map<std::string, dio::YamlValue>& extra) {
  std::vector<sj::Member> members;
  members.reserve(extra.size());
  for (const auto& [key, value] : extra) members.push_back(sj::Member{key, {}, yaml_to_value(value)});
  return sj::Value::object(std::move(members));
}

// Turns JSON into plain YAML and never makes a tag. Number kinds are kept, so an unsigned integer
// stays unsigned.
dio::YamlValue json_to_yaml(const sj::Value& value) {
  switch (value.type()) {
    case sj::Type::null: return dio::YamlValue(dio::YamlNull{});
    case sj::Type::boolean: return dio::YamlValue(value.as_bool());
    case sj::Type::number: {
      const sj::Number& n = value.as_number();
      switch (n.kind) {
        case sj::Number::Kind::u64: return dio::YamlValue(dio::YamlNumber{n.u});
        case sj::Number::Kind::i64: return dio::YamlValue(dio::YamlNumber{n.i});
        case sj::Number::Kind::f64: return dio::YamlValue(dio::YamlNumber{n.f});
      }
      return dio::YamlValue(dio::YamlNull{});
    }
    case sj::Type::string: return dio::YamlValue(value.as_string());
    case sj::Type::array: {
      dio::YamlSequence seq;
      seq.reserve(value.items().size());
      for (const auto& item : value.items()) seq.push_back(json_to_yaml(item));
      return dio::YamlValue(std::move(seq));
    }
    case sj::Type::object: {
      // A repeated key takes the place of its first appearance with its last value.
      dio::YamlMapping map;
      // Holds positions rather than pointers, because push_back may move the entries. The key
      // views borrow from value, which outlives the loop.
      std::unordered_map<std::string_view, std::size_t> at;
      for (const auto& member : value.members()) {
        // For a = 1, b = 2, a = 3 the result is a = 3, b = 2: the second "a" finds position 0 and
        // replaces the value there.
        auto [it, fresh] = at.try_emplace(member.key, map.size());
        if (fresh) {
          map.push_back(dio::YamlMappingEntry{dio::YamlValue(member.key), json_to_yaml(member.value)});
        } else {
          map[it->second].value = json_to_yaml(member.value);
        }
      }
      return dio::YamlValue(std::move(map));
    }
  }
  return dio::YamlValue(dio::YamlNull{});
}

dio::DocumentMeta meta_from_args(const MetaArgs& meta) {
  dio::DocumentMeta out;
  // Copies only the fields both types share through DocumentFields; the id and the extra values
  // are set separately below.
  static_cast<dio::DocumentFields&>(out) = meta;
  out.id = meta.id;
  if (meta.extra.is_object()) {
    // Assignment lets the last value of a repeated key win, as json_to_yaml does in nested
    // objects. An extra that is not an object adds nothing.
    for (const auto& member : meta.extra.members()) out.extra[member.key] = json_to_yaml(member.value);
  }
  return out;
}

namespace {

// Compares which alternative the variants hold, so 1 and 2.5 are the same kind, both being
// YamlNumber, while 1 and "1" are not.
bool same_kind(const dio::YamlValue& a, const dio::YamlValue& b) { return a.data.index() == b.data.index(); }

// `sent` (as the page sent it, `converted` its YAML form) against the value on disk it came
// from: what the page did not change is the disk's value (its tags, number forms, keys that are
// not texts); a changed value keeps the disk's tag when it is still of the same kind.
dio::YamlValue kept_value(const dio::YamlValue& disk, const sj::Value& sent, dio::YamlValue converted) {
  // If the disk holds 2.0 and the page returns 2, the disk's value is kept and the file still
  // reads 2.0.
  if (same_as_sent(yaml_to_value(disk), sent)) return disk;
  // The tag is set aside here, because converted never has one and the kinds could not be compared
  // otherwise.
  const dio::YamlValue& inner = disk.untagged();
  auto* seq = std::get_if<dio::YamlSequence>(&converted.data);
  auto* fresh_map = std::get_if<dio::YamlMapping>(&converted.data);
  if (const auto* items = inner.as_sequence(); items != nullptr && seq != nullptr && sent.is_array()) {
    // Items are paired by position. With 1.0, 2.0 on disk and 1, 3 sent, the result is 1.0, 3.
    // Items beyond the disk's length stay as converted.
    for (std::size_t i = 0; i < seq->size() && i < items->size() && i < sent.items().size(); ++i) {
      (*seq)[i] = kept_value((*items)[i], sent.items()[i], std::move((*seq)[i]));
    }
  } else if (const auto* entries = inner.as_mapping(); entries != nullptr && fresh_map != nullptr && sent.is_object()) {
    // The disk's order; entries the reply could not show stay, those the page dropped go, new
    // ones follow in the page's order.
    std::map<std::string, const sj::Value*> by_key;
    // Of a repeated key the last value is remembered, the same one json_to_yaml put into
    // converted. The pointers lead into sent, which outlives this block.
    for (const auto& member : sent.members()) by_key[member.key] = &member.value;
    auto& fresh = *fresh_map;
    // With b: 1, 5: x, a: 2 on disk and a: 3, c: 4 sent, b goes because the page dropped it, 5
    // stays because its key is not text, a becomes 3 and c follows at the end.
    dio::YamlMapping merged;
    std::set<std::string> placed;
    for (const auto& entry : *entries) {
      const std::string* key = entry.key.as_string();
      if (key == nullptr) {
        merged.push_back(entry);
        continue;
      }
      const auto sent_value = by_key.find(*key);
      // Skips a key the page dropped, and also the second appearance of a key on disk, which the
      // page was never shown.
      if (sent_value == by_key.end() || !placed.insert(*key).second) continue;
      for (auto& made : fresh) {
        if (const std::string* made_key = made.key.as_string(); made_key == nullptr || *made_key != *key) continue;
        // Only the value is moved out of the fresh entry. Its key stays readable, and the loop
        // below needs it to see that the entry has been placed.
        merged.push_back(dio::YamlMappingEntry{entry.key, kept_value(entry.value, *sent_value->second, std::move(made.value))});
        break;
      }
    }
    // What is left are keys the disk did not have; they follow in the order in which json_to_yaml
    // made them.
    for (auto& made : fresh) {
      const std::string* made_key = made.key.as_string();
      if (made_key == nullptr || !placed.contains(*made_key)) merged.push_back(std::move(made));
    }
    converted = dio::YamlValue(std::move(merged));
  }
  // A tagged 1 changed to 2 keeps its tag. Changed to text it loses the tag, which was given to a
  // value of another kind.
  if (const auto* tagged = disk.as_tagged(); tagged != nullptr && same_kind(inner, converted)) {
    return dio::YamlValue::tagged(tagged->tag, std::move(converted));
  }
  return converted;
}

}  // namespace

// Takes extra as already converted from sent, and puts the disk's form back where the page made no
// change. Only keys found in all three are touched, so a new key stays as converted and a dropped
// key does not come back.
void keep_unchanged_extra(std::map<std::string, dio::YamlValue>& extra, const sj::Value& sent,
                          const std::map<std::string, dio::YamlValue>& on_disk) {
  if (!sent.is_object()) return;
  // Kept in a variable so that the members outlive the loop over them.
  const sj::Value members = sent.normalized();
  for (const auto& member : members.members()) {
    const auto disk = on_disk.find(member.key);
    const auto kept = extra.find(member.key);
    if (disk == on_disk.end() || kept == extra.end()) continue;
    // The converted value is moved out and replaced by the result, which may be the disk's value,
    // a merged one or the converted one itself.
    kept->second = kept_value(disk->second, member.value, std::move(kept->second));
  }
}

// Collects the targets of markers such as "<!--wl: TARGET | label -->" in body order: the text
// before the first '|', trimmed. A target linked twice appears twice.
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
    // An opening without a close ends the search, since no later marker could be closed either.
    if (end == std::string_view::npos) break;
    std::string_view target = body.substr(content_start, end - content_start);
    // Without a '|' find gives npos, and substr then keeps the whole content.
    target = target.substr(0, target.find('|'));
    const std::size_t first = target.find_first_not_of(blanks);
    // An all-blank target needs its own case, because substr called with npos as its start would
    // throw.
    target = first == std::string_view::npos ? std::string_view{}
                                             : target.substr(first, target.find_last_not_of(blanks) - first + 1);
    // Only the length is checked, in bytes; a target of any other length is passed over silently.
    if (target.size() == 26) out.emplace_back(target);
    pos = end + close.size();
  }
  return out;
}

// Settings that fail to load are treated like an empty name: both fall back to the folder's name,
// so this never reports an error.
std::string project_display_name(const fs::path& root) {
  if (auto settings = project_model::load_settings(root); settings && !settings->name.empty()) {
    return settings->name;
  }
  fs::path folder = root;
  // A path ending in a slash has an empty file name: "/books/Novel/" first becomes "/books/Novel"
  // and then gives "Novel".
  if (!folder.has_filename()) folder = folder.parent_path();
  return folder.stem().string();
}

}  // namespace velmora::command_api

/*
 * Converts activity entries to JSON objects and back, and splits a log into lines. Writing goes
 * from an entry through the string overload, which the stream overload reuses, and neither adds a
 * line break. Reading takes one line at a time: the text is parsed, then the shape of its top
 * value picks the positional or the keyed reader, and both fill the same entry. No state is kept
 * between calls.
 */
#include <fmt/format.h>

#include <fstream>
#include <span>

#include "velmora/project-manager/agent_files.hpp"
#include "velmora/util-io/json.hpp"

namespace velmora::project_manager {

namespace json = util_io::json;

namespace {

constexpr std::string_view record_name = "struct ActivityEntry";
// Upper bound for the array form and the count quoted in its error text. It has to stay in step
// with the highest index parse_array reads, items[7].
constexpr std::size_t field_count = 8;
// The array form may stop after `outcome`, the fifth member.
constexpr std::size_t required_in_array = 5;

json::Result<std::optional<std::string>> optional_text(const json::Value& v) {
  return json::get_optional(v, json::get_string);
}

// Members are recognised by position alone, so the index order here is the format and must not be
// rearranged.
json::Result<ActivityEntry> parse_array(const json::Value& v) {
  const auto& items = v.items();
  if (items.size() < required_in_array) {
    return std::unexpected(json::custom(
        v, fmt::format("invalid length {}, expected {} with {} elements", items.size(),
                       record_name, field_count)));
  }
  if (items.size() > field_count) {
    return std::unexpected(json::custom(
        v, fmt::format("invalid length {}, expected fewer elements in array", items.size())));
  }
  ActivityEntry e;
  // Each step runs only while the status is good, so the error returned is that of the first bad
  // member. The length check above makes items[0] to items[4] valid.
  json::Status s = json::assign(e.at, json::get_string(items[0]));
  if (s) s = json::assign(e.client, json::get_string(items[1]));
  if (s) s = json::assign(e.tool, json::get_string(items[2]));
  if (s) s = json::assign(e.target, optional_text(items[3]));
  if (s) s = json::assign(e.outcome, json::get_string(items[4]));
  // The size test guards each index. With six elements, `confirmed` is read while `snapshot_id`
  // and `node_ulid` keep their initial values.
  if (s && items.size() > 5) s = json::assign(e.confirmed, json::get_bool(items[5]));
  if (s && items.size() > 6) s = json::assign(e.snapshot_id, optional_text(items[6]));
  if (s && items.size() > 7) s = json::assign(e.node_ulid, optional_text(items[7]));
  if (!s) return std::unexpected(s.error());
  return e;
}

json::Result<ActivityEntry> parse_object(const json::Value& v) {
  ActivityEntry e;
  json::Status s = json::read_object(
      v, record_name,
      {
          json::required("at", [&](const json::Value& x) { return json::assign(e.at, json::get_string(x)); }),
          json::required("client", [&](const json::Value& x) { return json::assign(e.client, json::get_string(x)); }),
          json::required("tool", [&](const json::Value& x) { return json::assign(e.tool, json::get_string(x)); }),
          json::optional("target", [&](const json::Value& x) { return json::assign(e.target, optional_text(x)); }),
          json::required("outcome", [&](const json::Value& x) { return json::assign(e.outcome, json::get_string(x)); }),
          json::optional("confirmed", [&](const json::Value& x) { return json::assign(e.confirmed, json::get_bool(x)); }),
          json::optional("snapshot_id", [&](const json::Value& x) { return json::assign(e.snapshot_id, optional_text(x)); }),
          json::optional("node_ulid", [&](const json::Value& x) { return json::assign(e.node_ulid, optional_text(x)); }),
      });
  if (!s) return std::unexpected(s.error());
  return e;
}

}  // namespace

void write_activity_entry_json(const ActivityEntry& entry, std::string& out) {
  json::Writer w(out, json::Style::compact);
  w.begin_object();
  w.key("at");
  w.string(entry.at);
  w.key("client");
  w.string(entry.client);
  w.key("tool");
  w.string(entry.tool);
  // An absent optional member is left out entirely, not written as null; parse_object accepts the
  // missing key.
  if (entry.target) {
    w.key("target");
    w.string(*entry.target);
  }
  w.key("outcome");
  w.string(entry.outcome);
  w.key("confirmed");
  w.boolean(entry.confirmed);
  if (entry.snapshot_id) {
    w.key("snapshot_id");
    w.string(*entry.snapshot_id);
  }
  if (entry.node_ulid) {
    w.key("node_ulid");
    w.string(*entry.node_ulid);
  }
  w.end_object();
}

std::expected<void, std::error_code> write_activity_entry_json(const ActivityEntry& entry,
                                                               std::ostream& out) {
  std::string line;
  write_activity_entry_json(entry, line);
  out.write(line.data(), static_cast<std::streamsize>(line.size()));
  // Also fails when the stream was already bad on entry. Nothing is flushed, so success means the
  // stream took the bytes, not that they reached a disk.
  if (!out) return std::unexpected(std::make_error_code(std::io_errc::stream));
  return {};
}

json::Result<ActivityEntry> parse_activity_entry(std::string_view line) {
  auto value = json::parse(line);
  if (!value) return std::unexpected(value.error());
  if (value->is_array()) return parse_array(*value);
  if (value->is_object()) return parse_object(*value);
  return std::unexpected(json::invalid_type(*value, record_name));
}

std::vector<std::string> read_log_lines(std::istream& in) {
  std::vector<std::string> lines;
  std::string line;
  // Blank lines are kept and a last line without a line break still counts: "a\r\n\nb" gives "a",
  // "" and "b".
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    // A moved-from string has unspecified content, so it is reset before reuse.
    line.clear();
  }
  return lines;
}

std::vector<std::string> read_log_lines(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  // A file that cannot be opened gives the same answer as an empty one.
  if (!in) return {};
  return read_log_lines(in);
}

// The break is added unconditionally: "a\n" becomes "a\n\n", and empty text becomes a lone line
// break.
std::string end_with_newline(std::string_view text) {
  std::string out(text);
  out += '\n';
  return out;
}

}  // namespace velmora::project_manager

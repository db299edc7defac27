/*
 * Sends a text to the LanguageTool server on loopback and turns the JSON reply into issues placed
 * by code point. check_grammar consults the shared status and port, lt_check makes the request and
 * parses the matches, and check_grammar then cuts the flagged words out of the same text. The
 * server's offsets are UTF-16 units and lt_check rewrites them before it returns, so a caller must
 * not convert them again. When a request fails, check_grammar also looks whether the server
 * process has died, which can change the shared status.
 */
#include "velmora/languagetool/client.hpp"

#include <algorithm>
#include <vector>

#include "velmora/language-pack/http_call.hpp"
#include "velmora/languagetool/lifecycle.hpp"
#include "velmora/util-io/json_reader.hpp"
#include "velmora/util-io/log.hpp"
#include "velmora/util-io/utf8.hpp"

namespace velmora::languagetool {

namespace json = util_io::json;

namespace {

json::Result<std::string> read_replacement(const json::Value& v) {
  std::string value;
  auto r = json::read_object(v, "struct LtReplacement", {json::required("value", [&](const json::Value& x) { return json::assign(value, json::get_string(x)); })});
  if (!r) return std::unexpected(r.error());
  return value;
}

// offset and length leave here still in the server's UTF-16 units; lt_check converts them once the
// whole list is read.
json::Result<LtMatch> read_match(const json::Value& v) {
  LtMatch m;
  auto read_category = [&](const json::Value& c) {
    return json::read_object(c, "struct LtCategory",
                             {json::required("id", [&](const json::Value& x) { return json::assign(m.category_id, json::get_string(x)); }),
                              json::required("name", [&](const json::Value& x) { return json::assign(m.category_name, json::get_string(x)); })});
  };
  auto read_rule = [&](const json::Value& r) {
    return json::read_object(r, "struct LtRule",
                             {json::required("id", [&](const json::Value& x) { return json::assign(m.rule_id, json::get_string(x)); }),
                              json::optional("issueType", [&](const json::Value& x) { return json::assign(m.issue_type, json::get_string(x)); }),
                              json::required("category", read_category)});
  };
  auto r = json::read_object(
      v, "struct LtMatch",
      {json::required("message", [&](const json::Value& x) { return json::assign(m.message, json::get_string(x)); }),
       json::required("shortMessage", [&](const json::Value& x) { return json::assign(m.short_message, json::get_string(x)); }),
       json::required("replacements", [&](const json::Value& x) { return json::assign(m.replacements, json::get_list(x, read_replacement)); }),
       json::required("offset", [&](const json::Value& x) { return json::assign(m.offset, json::get_u64(x)); }),
       json::required("length", [&](const json::Value& x) { return json::assign(m.length, json::get_u64(x)); }),
       json::required("rule", read_rule)});
  if (!r) return std::unexpected(r.error());
  return m;
}

// Where each code point of one text begins, and how many UTF-16 units end with it: walked once,
// so a reply with thousands of matches costs one pass over the text, not one per match.
class CodePointMap {
 public:
  // For "a😀b" the starts are 0, 1, 5 and a closing 6, and the unit ends are 1, 3, 4, since a code
  // point above 0xFFFF takes two units.
  explicit CodePointMap(std::string_view text) : text_(text) {
    std::uint64_t units = 0;
    for (std::size_t pos = 0; pos < text.size();) {
      starts_.push_back(pos);
      const char32_t cp = util_io::next_code_point(text, pos);
      units += cp > 0xFFFF ? 2 : 1;
      unit_ends_.push_back(units);
    }
    // The closing start lets slice read starts_[to] when `to` equals size(), and keeps starts_
    // non-empty for an empty text.
    starts_.push_back(text.size());
  }

  std::uint64_t size() const { return unit_ends_.size(); }

  // The code point holding UTF-16 unit `index`; the count of code points past the end.
  std::uint64_t from_utf16(std::uint64_t index) const {
    // Counts the code points that end at or before `index`. With unit ends 1, 3, 4, index 1 gives
    // 1, index 2 (the second half of the pair) also gives 1, and 4 or more gives 3.
    return static_cast<std::uint64_t>(std::upper_bound(unit_ends_.begin(), unit_ends_.end(), index) - unit_ends_.begin());
  }

  // The bytes from code point `start`, `count` code points long, cut at the text's end.
  std::string slice(std::uint64_t start, std::uint64_t count) const {
    const std::uint64_t from = std::min(start, size());
    // Compared against what is left rather than by adding first, so a huge count cannot overflow
    // from + count.
    const std::uint64_t to = count >= size() - from ? size() : from + count;
    return std::string(text_.substr(starts_[from], starts_[to] - starts_[from]));
  }

 private:
  // A view, not a copy: the text must outlive the map.
  std::string_view text_;
  std::vector<std::size_t> starts_;
  std::vector<std::uint64_t> unit_ends_;
};

}  // namespace

std::string form_encode(const std::vector<std::pair<std::string, std::string>>& fields) {
  static constexpr char hex[] = "0123456789ABCDEF";
  auto encode = [](std::string& out, std::string_view s) {
    // Unsigned, because a negative char would be an invalid argument to isalnum and a wrong index
    // into hex.
    for (unsigned char c : s) {
      if (std::isalnum(c) != 0 || c == '*' || c == '-' || c == '.' || c == '_') {
        out += static_cast<char>(c);
      } else if (c == ' ') {
        out += '+';
      } else {
        // Each byte is escaped on its own, high four bits first: 0xC3 becomes %C3.
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 15];
      }
    }
  };
  std::string out;
  for (const auto& [name, value] : fields) {
    // A written field leaves at least its '=', so an empty `out` reliably means the first field.
    if (!out.empty()) out += '&';
    encode(out, name);
    out += '=';
    encode(out, value);
  }
  return out;
}

std::uint64_t utf16_to_code_points(std::string_view text, std::uint64_t utf16_index) {
  // Walks the whole text on each call; for many offsets into one text, build a single CodePointMap
  // as lt_check does.
  return CodePointMap(text).from_utf16(utf16_index);
}

std::expected<std::vector<LtMatch>, LtError> lt_check(std::uint16_t port, const std::string& text, const std::string& language,
                                                      const std::vector<std::string>& disabled_rules,
                                                      const std::vector<std::string>& disabled_categories) {
  auto joined = [](const std::vector<std::string>& ids) {
    std::string out;
    for (const auto& id : ids) out += (out.empty() ? "" : ",") + id;
    return out;
  };
  std::vector<std::pair<std::string, std::string>> fields{{"text", text}, {"language", language}};
  if (!disabled_rules.empty()) fields.emplace_back("disabledRules", joined(disabled_rules));
  if (!disabled_categories.empty()) fields.emplace_back("disabledCategories", joined(disabled_categories));
  language_pack::HttpCall call;
  call.method = "POST";
  call.url = "http://127.0.0.1:" + std::to_string(port) + "/v2/check";
  call.body = form_encode(fields);
  call.content_type = "application/x-www-form-urlencoded";
  call.timeout = std::chrono::seconds(30);
  auto reply = language_pack::http_call(call);
  if (!reply) return std::unexpected(LtError::http(reply.error()));
  // Other statuses go on to the parser, which then decides whether the body is a usable reply.
  if (reply->status >= 400 && reply->status <= 599) {
    return std::unexpected(LtError::http("HTTP status " + std::to_string(reply->status) + " for " + call.url));
  }
  util_io::log_debug("languagetool::client", "LT /v2/check response: {} bytes", reply->body.size());
  auto value = json::parse(reply->body);
  if (!value) return std::unexpected(LtError::json(value.error().message()));
  std::vector<LtMatch> matches;
  auto r = json::read_object(*value, "struct LtResponse",
                             {json::required("matches", [&](const json::Value& x) { return json::assign(matches, json::get_list(x, read_match)); })});
  if (!r) return std::unexpected(LtError::json(r.error().message()));
  const CodePointMap points(text);
  const std::uint64_t n = points.size();
  for (auto& m : matches) {
    // The server counts UTF-16 units, the editor code points.
    std::uint64_t start = points.from_utf16(m.offset);
    // Both ends are mapped before m.offset is overwritten, as the sum needs the UTF-16 value. In
    // "a😀b", offset 1 and length 2 give start 1 and end 2, so the length becomes 1.
    std::uint64_t end = points.from_utf16(m.offset + m.length);
    m.offset = std::min(start, n);
    // The inner min turns an end before the start into length 0 instead of a wrapped huge number;
    // the outer one keeps the match inside the text.
    m.length = std::min(end - std::min(end, start), n - m.offset);
  }
  return matches;
}

std::expected<std::vector<GrammarIssue>, LtError> check_grammar(const LanguageToolState& state, const std::string& text,
                                                                const std::string& language) {
  // An engine that is not ready yields an empty list, not an error, so the caller sees the same
  // result as for a text without issues.
  if (lt_status(state).kind != LtStatus::Kind::ready) return std::vector<GrammarIssue>{};
  auto port = lt_runtime(state).port;
  if (!port) return std::unexpected(LtError::not_ready(short_text(lt_status(state))));
  auto matches = lt_check(*port, text, language);
  if (!matches) {
    // A server that died while ready: said so, and no longer taken for ready.
    if (auto lost = notice_server_exit(state)) return std::unexpected(*lost);
    // No exit was noticed, so the request's own error is the best account of what happened.
    return std::unexpected(matches.error());
  }
  const CodePointMap points(text);
  std::vector<GrammarIssue> issues;
  for (const auto& m : *matches) {
    // The end is exclusive. Just the first replacement is kept, and an empty string stands for
    // none.
    issues.push_back(GrammarIssue{m.offset, m.offset + m.length, points.slice(m.offset, m.length),
                                  m.replacements.empty() ? std::string() : m.replacements.front()});
  }
  return issues;
}

}  // namespace velmora::languagetool

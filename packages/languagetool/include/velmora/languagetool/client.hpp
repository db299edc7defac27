// The grammar check: one form POST of the text to the running server's /v2/check, its matches
// read strictly and their positions turned from the server's UTF-16 indices into code points
// of the text (then kept inside it).
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "velmora/languagetool/lt_state.hpp"

namespace velmora::languagetool {

struct LtMatch {
  std::string message;
  std::string short_message;
  std::vector<std::string> replacements;
  std::uint64_t offset = 0;  // code points
  std::uint64_t length = 0;  // code points
  std::string rule_id;
  std::string issue_type;
  std::string category_id;
  std::string category_name;
};

struct GrammarIssue {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::string original;
  std::string suggestion;
  friend bool operator==(const GrammarIssue&, const GrammarIssue&) = default;
};

// application/x-www-form-urlencoded pairs ("+" for a space, UTF-8 percent-encoded otherwise).
std::string form_encode(const std::vector<std::pair<std::string, std::string>>& fields);

// A UTF-16 index of `text` as a count of code points (an index inside a pair counts the pair's
// code point as not yet reached).
std::uint64_t utf16_to_code_points(std::string_view text, std::uint64_t utf16_index);

std::expected<std::vector<LtMatch>, LtError> lt_check(std::uint16_t port, const std::string& text, const std::string& language,
                                                      const std::vector<std::string>& disabled_rules = {},
                                                      const std::vector<std::string>& disabled_categories = {});

// [] unless the service is ready; NotReady when ready without a recorded port.
std::expected<std::vector<GrammarIssue>, LtError> check_grammar(const LanguageToolState& state, const std::string& text,
                                                                const std::string& language);

}  // namespace velmora::languagetool

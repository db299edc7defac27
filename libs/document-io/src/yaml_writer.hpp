// Our own YAML block writer for front matter: quoted values, plain texts that fall back to
// quotes when they would not read back as themselves, and block sequences and mappings.
#pragma once

#include <string>
#include <string_view>

#include "velmora/document-io/yaml_value.hpp"

namespace velmora::document_io::detail {

// A double-quoted scalar: backslash, double quote, CR, LF and TAB escaped as \\ \" \r \n \t;
// characters YAML does not allow unescaped, or reads as line breaks, escaped as well.
void append_quoted(std::string& out, std::string_view text);

// True when `text` written bare reads back as the same text (in a flow collection when `flow`).
bool is_plain_safe(std::string_view text, bool flow);

// Bare when that is safe (and always when empty), else quoted.
void append_plain_text(std::string& out, std::string_view text, bool flow = false);

// One top-level front-matter entry, "key: value" with its line break; a sequence or mapping
// goes on the following lines, indented by two spaces. A key read with a tag keeps it.
void append_entry(std::string& out, std::string_view key, const YamlValue& value,
                  std::string_view key_tag = {});

}  // namespace velmora::document_io::detail

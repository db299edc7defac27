// YamlValue: a front-matter value kept as YAML (null, boolean, number, string, sequence,
// mapping, tagged value), so that keys this system does not know survive a rewrite of the file.
// Plain value type; copies are deep (a tagged value shares its immutable inner value).
// Thread-safe as any value: concurrent reads are fine, writes need the owner's exclusion.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velmora::document_io {

struct YamlValue;
struct YamlMappingEntry;

struct YamlNull {
  bool operator==(const YamlNull&) const = default;
};

// A number of the YAML core schema: a non-negative integer, a negative integer or a float.
struct YamlNumber {
  std::variant<std::uint64_t, std::int64_t, double> value;
  // An integer past 64 bits as it was written; `value` holds the nearest double. Kept so that a
  // save does not round away its last digits.
  std::string digits;
  // The number as the file wrote it ("0x1F", "1.10", "+5", "1e3") when that differs from
  // text(). Not part of the value: 0x1F equals 31. Written again while it still reads as
  // this number, so a save does not rewrite what the writer typed.
  std::string written;

  // The YAML form: decimal integers (the digits when kept); floats in their shortest exact
  // form, ".inf", "-.inf", ".nan", always recognisable as floats when read again.
  std::string text() const;
  // `written` while it reads back as this number (the same kind and value), else text().
  std::string as_written() const;
  bool is_integer() const { return !std::holds_alternative<double>(value); }
  friend bool operator==(const YamlNumber& a, const YamlNumber& b);
};

using YamlSequence = std::vector<YamlValue>;
// Entries in the order of the source; keys may be any value.
using YamlMapping = std::vector<YamlMappingEntry>;

struct YamlTagged {
  std::string tag;  // as the reader resolved it, e.g. "!character" or "tag:yaml.org,2002:binary"
  std::shared_ptr<const YamlValue> value;
  friend bool operator==(const YamlTagged& a, const YamlTagged& b);
};

struct YamlValue {
  std::variant<YamlNull, bool, YamlNumber, std::string, YamlSequence, YamlMapping, YamlTagged>
      data;

  YamlValue() = default;
  YamlValue(YamlNull v) : data(v) {}
  YamlValue(bool v) : data(v) {}
  YamlValue(YamlNumber v) : data(std::move(v)) {}
  YamlValue(std::string v) : data(std::move(v)) {}
  YamlValue(const char* v) : data(std::string(v)) {}
  YamlValue(YamlSequence v) : data(std::move(v)) {}
  YamlValue(YamlMapping v) : data(std::move(v)) {}
  YamlValue(YamlTagged v) : data(std::move(v)) {}

  static YamlValue integer(std::int64_t v);
  static YamlValue floating(double v);
  static YamlValue tagged(std::string tag, YamlValue inner);

  bool is_null() const { return std::holds_alternative<YamlNull>(data); }
  const bool* as_bool() const { return std::get_if<bool>(&data); }
  const YamlNumber* as_number() const { return std::get_if<YamlNumber>(&data); }
  const std::string* as_string() const { return std::get_if<std::string>(&data); }
  const YamlSequence* as_sequence() const { return std::get_if<YamlSequence>(&data); }
  const YamlMapping* as_mapping() const { return std::get_if<YamlMapping>(&data); }
  const YamlTagged* as_tagged() const { return std::get_if<YamlTagged>(&data); }

  // This value with every tag around it removed.
  const YamlValue& untagged() const;
  // In a mapping (tags unwrapped), the value of the first entry whose key is the string `key`.
  const YamlValue* find(std::string_view key) const;

  friend bool operator==(const YamlValue& a, const YamlValue& b);
};

struct YamlMappingEntry {
  YamlValue key;
  YamlValue value;
  friend bool operator==(const YamlMappingEntry& a, const YamlMappingEntry& b);
};

}  // namespace velmora::document_io

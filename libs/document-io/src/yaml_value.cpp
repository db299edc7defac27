/*
 * Prints and compares YAML numbers, and compares, builds and searches YAML values. Number equality
 * is strict about the stored type, so the integer factory has to pick that type consistently, and
 * printing relies on the same equality to decide whether source text still fits. Lookups see
 * through tags, while equality counts them.
 */
#include "velmora/document-io/yaml_value.hpp"

#include <fmt/format.h>

#include <cmath>

#include "yaml_reader.hpp"

namespace velmora::document_io {

std::string YamlNumber::text() const {
  if (!digits.empty()) return digits;
  if (const auto* u = std::get_if<std::uint64_t>(&value)) return fmt::format("{}", *u);
  if (const auto* i = std::get_if<std::int64_t>(&value)) return fmt::format("{}", *i);
  const double d = std::get<double>(value);
  if (std::isnan(d)) return ".nan";
  if (std::isinf(d)) return d > 0 ? ".inf" : "-.inf";
  std::string out = fmt::format("{}", d);
  // A float that prints like an integer would read back as one.
  if (out.find_first_of(".eE") == std::string::npos) out += ".0";
  return out;
}

std::string YamlNumber::as_written() const {
  // With written "0x1F" and value 31 the hex form is kept; once the value is set to 32, the result
  // is "32".
  if (!written.empty()) {
    // A value changed in place after the read must not be written as its old text.
    if (const auto again = detail::core_number(written); again && *again == *this) return written;
  }
  return text();
}

bool operator==(const YamlNumber& a, const YamlNumber& b) {
  // Integer 1 and float 1.0 differ here; the written form is not compared.
  if (a.value.index() != b.value.index() || a.digits != b.digits) return false;
  if (const auto* d = std::get_if<double>(&a.value)) {
    const double e = std::get<double>(b.value);
    // NaN must equal itself, or as_written would drop its source spelling.
    return (std::isnan(*d) && std::isnan(e)) || *d == e;
  }
  return a.value == b.value;
}

bool operator==(const YamlTagged& a, const YamlTagged& b) {
  if (a.tag != b.tag) return false;
  // With a null pointer on either side, only two nulls are equal.
  if (!a.value || !b.value) return a.value == b.value;
  return *a.value == *b.value;
}

bool operator==(const YamlValue& a, const YamlValue& b) { return a.data == b.data; }

bool operator==(const YamlMappingEntry& a, const YamlMappingEntry& b) {
  return a.key == b.key && a.value == b.value;
}

YamlValue YamlValue::integer(std::int64_t v) {
  // Non-negative values are stored unsigned, since a signed 5 would compare unequal to an unsigned
  // 5.
  if (v >= 0) return YamlValue(YamlNumber{static_cast<std::uint64_t>(v)});
  return YamlValue(YamlNumber{v});
}

YamlValue YamlValue::floating(double v) { return YamlValue(YamlNumber{v}); }

YamlValue YamlValue::tagged(std::string tag, YamlValue inner) {
  return YamlValue(YamlTagged{std::move(tag), std::make_shared<const YamlValue>(std::move(inner))});
}

const YamlValue& YamlValue::untagged() const {
  const YamlValue* v = this;
  while (const auto* t = v->as_tagged()) {
    // A tag without a value is returned itself, still tagged.
    if (!t->value) break;
    v = t->value.get();
  }
  return *v;
}

const YamlValue* YamlValue::find(std::string_view key) const {
  const auto* map = untagged().as_mapping();
  if (map == nullptr) return nullptr;
  for (const auto& entry : *map) {
    const auto* k = entry.key.untagged().as_string();
    // The first duplicate wins, and the value keeps its tag.
    if (k != nullptr && *k == key) return &entry.value;
  }
  return nullptr;
}

}  // namespace velmora::document_io

// Emphasis given by CSS, as e-book converters write it: a writer's italics and bold arrive as
// class rules (".c3 { font-style: italic }") instead of tags. Only simple class selectors
// (".name", "tag.name", comma lists of them) and the font-style / font-weight declarations are
// read; everything else of CSS (combinators, @-rules, other properties) is skipped, and a
// malformed sheet gives the rules read before and after the fault, never an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velmora::import_service {

enum class Emphasis : std::uint8_t { unset, on, off };

struct EmphasisStyle {
  Emphasis italic = Emphasis::unset;
  Emphasis bold = Emphasis::unset;
  bool operator==(const EmphasisStyle&) const = default;
};

// The declarations of one block or of an inline style attribute; the last one of a property wins.
EmphasisStyle parse_emphasis_declarations(std::string_view declarations);

class EmphasisSheet {
 public:
  // Adds the rules of one stylesheet text, after those added before.
  void add(std::string_view css);
  // What the rules give an element of this (lower-case) name and class attribute: per property,
  // a "tag.name" rule beats a ".name" rule, and otherwise the later rule wins.
  EmphasisStyle match(std::string_view element, std::string_view class_attribute) const;
  bool empty() const { return by_class_.empty(); }

 private:
  struct Rule {
    std::string element;  // empty: any element
    EmphasisStyle style;
    std::size_t order = 0;
  };
  void add_rule(std::string_view selectors, std::string_view declarations);

  std::unordered_map<std::string, std::vector<Rule>> by_class_;
  std::size_t next_order_ = 0;
};

}  // namespace velmora::import_service

// The end of a tagger model's JSON, the same for every builder: its classes in order (ties go to
// the later one) and its tag dictionary, then the object's close.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "velmora/util-io/json_writer.hpp"

namespace velmora::pack_builder {

inline void append_classes_and_tags(std::string& out, const std::vector<std::string>& classes,
                                    const std::map<std::string, std::string>& tags) {
  namespace json = util_io::json;
  out += "\"classes\":[";
  for (std::size_t i = 0; i < classes.size(); ++i) {
    out += i ? "," : "";
    json::append_string(out, classes[i]);
  }
  out += "],\"tags\":{";
  bool first = true;
  for (const auto& [word, tag] : tags) {
    out += first ? "" : ",";
    first = false;
    json::append_string(out, word);
    out += ":";
    json::append_string(out, tag);
  }
  out += "}}";
}

}  // namespace velmora::pack_builder

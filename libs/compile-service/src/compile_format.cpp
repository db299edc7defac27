/*
 * Chooses the layout a section is compiled with and supplies the built-in plain format, whose
 * folders add neither title nor body of their own.
 */
#include "velmora/compile-service/compile_format.hpp"

namespace velmora::compile_service {

const SectionLayout& CompileFormat::layout_for(bool is_folder,
                                               const std::optional<std::string>& section_type) const {
  // A type with no entry in section_layouts is no error: it falls back as if none were given.
  if (section_type) {
    if (auto it = section_layouts.find(*section_type); it != section_layouts.end()) return it->second;
  }
  return is_folder ? folder_layout : document_layout;
}

const CompileFormat& plain_flow_format() {
  // Built once, on the first call, and then shared by reference; a caller that wants a variant
  // copies it.
  static const CompileFormat format = [] {
    CompileFormat f;
    f.id = std::string(kPlainFlowFormatId);
    f.name = "Plain Flow";
    f.document_layout = SectionLayout{};
    f.folder_layout = SectionLayout{.include_title = false, .include_body = false};
    return f;
  }();
  return format;
}

}  // namespace velmora::compile_service

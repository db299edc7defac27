// project.json text: strict reading and the exact written form.

#include <algorithm>

#include "velmora/project-model/layout.hpp"
#include "velmora/util-io/json.hpp"

namespace velmora::project_model {

namespace json = util_io::json;
using json::assign;
using json::optional;
using json::required;
using json::Value;

namespace {

// The order must follow the enumerators, since to_string uses the enum's number as the index:
// NodeKind::canvas is 2 and gives "canvas". The readers pass the same tables to get_enum, so
// reordering one would change what stored names mean.
constexpr std::string_view kNodeKinds[] = {"document", "folder", "canvas", "image"};
constexpr std::string_view kFontSources[] = {"bundled", "system", "stack"};
constexpr std::string_view kFocusUnits[] = {"off", "sentence", "paragraph"};

// Each binder level costs the reader two levels (the children array and the node object), so
// the reader's own nesting limit bounds this recursion.
json::Result<ProjectNode> read_node(const Value& v) {
  // Starts from an empty node; a file without "children" or "section_type" leaves those members at
  // their initial state. This matches write_node, which leaves both out when there is nothing to
  // store.
  ProjectNode node;
  auto st = json::read_object(
      v, "struct ProjectNode",
      {
          required("ulid", [&](const Value& x) { return assign(node.ulid, json::get_string(x)); }),
          required("kind", [&](const Value& x) { return assign(node.kind, json::get_enum<NodeKind>(x, kNodeKinds)); }),
          required("path", [&](const Value& x) { return assign(node.path, json::get_string(x)); }),
          optional("children", [&](const Value& x) { return assign(node.children, json::get_list(x, read_node)); }),
          optional("section_type", [&](const Value& x) {
            // An explicit null is accepted as well and means the same as a missing key.
            return assign(node.section_type, json::get_optional(x, json::get_string));
          }),
      });
  if (!st) return std::unexpected(st.error());
  return node;
}

// All three members are required, so a label without a color is an error and is not filled in from
// default_labels.
json::Result<Label> read_label(const Value& v) {
  Label label;
  auto st = json::read_object(
      v, "struct Label",
      {
          required("id", [&](const Value& x) { return assign(label.id, json::get_string(x)); }),
          required("name", [&](const Value& x) { return assign(label.name, json::get_string(x)); }),
          required("color", [&](const Value& x) { return assign(label.color, json::get_string(x)); }),
      });
  if (!st) return std::unexpected(st.error());
  return label;
}

json::Result<ProjectStatus> read_status(const Value& v) {
  ProjectStatus status;
  auto st = json::read_object(
      v, "struct ProjectStatus",
      {
          required("id", [&](const Value& x) { return assign(status.id, json::get_string(x)); }),
          required("name", [&](const Value& x) { return assign(status.name, json::get_string(x)); }),
      });
  if (!st) return std::unexpected(st.error());
  return status;
}

// Both members are required once a font object is present; having no font is expressed one level
// up, by a missing or null "font".
json::Result<ProjectFont> read_font(const Value& v) {
  ProjectFont font;
  auto st = json::read_object(
      v, "struct ProjectFont",
      {
          required("family", [&](const Value& x) { return assign(font.family, json::get_string(x)); }),
          required("source", [&](const Value& x) { return assign(font.source, json::get_enum<FontSource>(x, kFontSources)); }),
      });
  if (!st) return std::unexpected(st.error());
  return font;
}

// Every key is optional and a missing one keeps the value of a fresh WritingMode.
// write_writing_mode relies on this when it leaves out members that are at their defaults.
json::Result<WritingMode> read_writing_mode(const Value& v) {
  WritingMode mode;
  auto st = json::read_object(
      v, "struct WritingMode",
      {
          optional("distraction_free", [&](const Value& x) { return assign(mode.distraction_free, json::get_bool(x)); }),
          optional("focus", [&](const Value& x) { return assign(mode.focus, json::get_bool(x)); }),
          optional("focus_unit", [&](const Value& x) { return assign(mode.focus_unit, json::get_enum<FocusUnit>(x, kFocusUnits)); }),
          optional("typewriter", [&](const Value& x) { return assign(mode.typewriter, json::get_bool(x)); }),
          optional("df_content_width", [&](const Value& x) { return assign(mode.df_content_width, json::get_u32(x)); }),
      });
  if (!st) return std::unexpected(st.error());
  return mode;
}

// "preset_id" is required although "font_scale" is not, so an object holding just a scale is
// refused. The writer therefore puts out "preset_id" whenever it writes this object.
json::Result<TypographySettings> read_typography(const Value& v) {
  TypographySettings t;
  auto st = json::read_object(
      v, "struct TypographySettings",
      {
          required("preset_id", [&](const Value& x) { return assign(t.preset_id, json::get_string(x)); }),
          optional("font_scale", [&](const Value& x) { return assign(t.font_scale, json::get_f32(x)); }),
      });
  if (!st) return std::unexpected(st.error());
  return t;
}

// Missing keys keep the empty state that is_default_compile_options tests for. "overrides" takes
// JSON of any shape without checking its members here; null counts as unset.
json::Result<CompileOptions> read_compile_options(const Value& v) {
  CompileOptions c;
  auto st = json::read_object(
      v, "struct CompileOptions",
      {
          optional("format_id", [&](const Value& x) { return assign(c.format_id, json::get_string(x)); }),
          optional("output_kind", [&](const Value& x) { return assign(c.output_kind, json::get_string(x)); }),
          optional("excluded_statuses", [&](const Value& x) { return assign(c.excluded_statuses, json::get_string_list(x)); }),
          optional("last_output_path", [&](const Value& x) { return assign(c.last_output_path, json::get_string(x)); }),
          optional("overrides", [&](const Value& x) { return assign(c.overrides, json::get_optional(x, json::get_any)); }),
          optional("excluded_ulids", [&](const Value& x) { return assign(c.excluded_ulids, json::get_string_list(x)); }),
      });
  if (!st) return std::unexpected(st.error());
  return c;
}

void write_string_list(json::Writer& w, const std::vector<std::string>& list) {
  w.begin_array();
  for (const std::string& s : list) w.string(s);
  w.end_array();
}

// Recurses once per binder level and has no depth check of its own; write_project_layout_json
// checks the whole tree before the first call.
void write_node(json::Writer& w, const ProjectNode& node) {
  w.begin_object();
  w.key("ulid");
  w.string(node.ulid);
  w.key("kind");
  w.string(to_string(node.kind));
  w.key("path");
  w.string(node.path);
  // A folder without children is written like a leaf. Nothing is lost, because the reader leaves
  // children empty when the key is missing and the kind is stored separately.
  if (!node.children.empty()) {
    w.key("children");
    w.begin_array();
    for (const ProjectNode& child : node.children) write_node(w, child);
    w.end_array();
  }
  if (node.section_type) {
    w.key("section_type");
    w.string(*node.section_type);
  }
  w.end_object();
}

void write_writing_mode(json::Writer& w, const WritingMode& m) {
  // A default object to compare with, so that the defaults of focus_unit and df_content_width are
  // not repeated here as literals.
  const WritingMode d;
  w.begin_object();
  // The three flags are written only when true, which requires a missing flag to read as false.
  if (m.distraction_free) {
    w.key("distraction_free");
    w.boolean(true);
  }
  if (m.focus) {
    w.key("focus");
    w.boolean(true);
  }
  if (m.focus_unit != d.focus_unit) {
    w.key("focus_unit");
    w.string(to_string(m.focus_unit));
  }
  if (m.typewriter) {
    w.key("typewriter");
    w.boolean(true);
  }
  if (m.df_content_width != d.df_content_width) {
    w.key("df_content_width");
    w.u64(m.df_content_width);
  }
  w.end_object();
}

// Writes just the options that are set, by the same tests as is_default_compile_options. The two
// must stay in step: an option tested in one and not in the other would be dropped or would
// produce an empty object.
void write_compile_options(json::Writer& w, const CompileOptions& c) {
  w.begin_object();
  if (!c.format_id.empty()) {
    w.key("format_id");
    w.string(c.format_id);
  }
  if (!c.output_kind.empty()) {
    w.key("output_kind");
    w.string(c.output_kind);
  }
  if (!c.excluded_statuses.empty()) {
    w.key("excluded_statuses");
    write_string_list(w, c.excluded_statuses);
  }
  if (!c.last_output_path.empty()) {
    w.key("last_output_path");
    w.string(c.last_output_path);
  }
  // Tests for presence and not for content, so an override value that is itself an empty object is
  // still written.
  if (c.overrides) {
    w.key("overrides");
    w.value(c.overrides->normalized());
  }
  if (!c.excluded_ulids.empty()) {
    w.key("excluded_ulids");
    write_string_list(w, c.excluded_ulids);
  }
  w.end_object();
}

// Levels of nodes under `nodes` (a top-level node is level 1).
std::size_t node_depth(const std::vector<ProjectNode>& nodes) {
  std::size_t deepest = 0;
  // A node without children counts 1 + 0 = 1, and each parent adds one to its deepest child. A
  // folder holding a folder holding a document gives 3; an empty binder gives 0.
  for (const ProjectNode& node : nodes) deepest = std::max(deepest, 1 + node_depth(node.children));
  return deepest;
}

}  // namespace

// These three index their table without a range check, so the argument must be one of the declared
// enumerators.
std::string_view to_string(NodeKind kind) { return kNodeKinds[static_cast<std::size_t>(kind)]; }
std::string_view to_string(FontSource source) { return kFontSources[static_cast<std::size_t>(source)]; }
std::string_view to_string(FocusUnit unit) { return kFocusUnits[static_cast<std::size_t>(unit)]; }

json::Result<ProjectLayout> parse_project_layout(std::string_view bytes) {
  auto root = json::parse(bytes);
  if (!root) return std::unexpected(root.error());
  ProjectLayout layout;
  // The defaults go in before reading, so a file without these keys keeps them. A key that is
  // present replaces the whole list: "labels": [] leaves no labels instead of bringing back the
  // six defaults.
  layout.labels = default_labels();
  layout.statuses = default_statuses();
  auto st = json::read_object(
      *root, "struct ProjectLayout",
      {
          required("version", [&](const Value& x) { return assign(layout.version, json::get_u32(x)); }),
          required("nodes", [&](const Value& x) { return assign(layout.nodes, json::get_list(x, read_node)); }),
          optional("labels", [&](const Value& x) { return assign(layout.labels, json::get_list(x, read_label)); }),
          optional("statuses", [&](const Value& x) { return assign(layout.statuses, json::get_list(x, read_status)); }),
          optional("font", [&](const Value& x) { return assign(layout.font, json::get_optional(x, read_font)); }),
          optional("word_target", [&](const Value& x) { return assign(layout.word_target, json::get_optional(x, json::get_u32)); }),
          optional("word_deadline", [&](const Value& x) {
            // Kept as plain text; whether it is a date is not checked here.
            return assign(layout.word_deadline, json::get_optional(x, json::get_string));
          }),
          optional("writing_mode", [&](const Value& x) { return assign(layout.writing_mode, read_writing_mode(x)); }),
          optional("typography", [&](const Value& x) { return assign(layout.typography, read_typography(x)); }),
          optional("compile_options", [&](const Value& x) {
            // A missing key leaves the default options, the state for which the writer leaves the
            // key out.
            return assign(layout.compile_options, read_compile_options(x));
          }),
          optional("rev", [&](const Value& x) { return assign(layout.rev, json::get_map(x, json::get_u64)); }),
      });
  // The first fault rejects the whole layout, and what had been read up to then is dropped with
  // it.
  if (!st) return std::unexpected(st.error());
  return layout;
}

json::Status write_project_layout_json(const ProjectLayout& layout, std::string& out) {
  // A deeper binder would be written but refused by the reader's nesting limit on the next
  // open, losing the whole layout; refuse it here so the file on disk stays readable.
  if (node_depth(layout.nodes) > max_node_depth) {
    // Each level adds an array and an object to the root object: 63 levels nest 1 + 2 * 63 = 127
    // containers deep, 64 levels already 129. This returns before the writer exists, so out is not
    // touched.
    return std::unexpected(json::Error{"binder nested deeper than 63 levels cannot be read back"});
  }
  json::Writer w(out);
  w.begin_object();
  // "version" and "nodes" are written even for an empty binder, because the reader requires both.
  w.key("version");
  w.u64(layout.version);
  w.key("nodes");
  w.begin_array();
  for (const ProjectNode& node : layout.nodes) write_node(w, node);
  w.end_array();
  // Written even when the list is empty. Leaving the key out would make the next load restore the
  // default labels that the user had removed; the same holds for "statuses" below.
  w.key("labels");
  w.begin_array();
  for (const Label& label : layout.labels) {
    w.begin_object();
    w.key("id");
    w.string(label.id);
    w.key("name");
    w.string(label.name);
    w.key("color");
    w.string(label.color);
    w.end_object();
  }
  w.end_array();
  w.key("statuses");
  w.begin_array();
  for (const ProjectStatus& status : layout.statuses) {
    w.begin_object();
    w.key("id");
    w.string(status.id);
    w.key("name");
    w.string(status.name);
    w.end_object();
  }
  w.end_array();
  // Optional members are left out when unset and never written as null, though the reader accepts
  // both forms.
  if (layout.font) {
    w.key("font");
    w.begin_object();
    w.key("family");
    w.string(layout.font->family);
    w.key("source");
    w.string(to_string(layout.font->source));
    w.end_object();
  }
  // Tests whether a target is set, not its value, so a target of 0 is written and stays distinct
  // from none.
  if (layout.word_target) {
    w.key("word_target");
    w.u64(*layout.word_target);
  }
  if (layout.word_deadline) {
    w.key("word_deadline");
    w.string(*layout.word_deadline);
  }
  // Compares with a fresh WritingMode, so the key appears only if at least one member differs and
  // the reader would otherwise restore the wrong value.
  if (layout.writing_mode != WritingMode{}) {
    w.key("writing_mode");
    write_writing_mode(w, layout.writing_mode);
  }
  // The literals have to equal the defaults of TypographySettings, since the reader falls back on
  // those when the key is missing. The float comparison is exact on purpose: 1.0f has an exact
  // binary form, and any other scale has to be stored.
  if (layout.typography.preset_id != "block" || layout.typography.font_scale != 1.0f) {
    w.key("typography");
    w.begin_object();
    // Written even if it is "block", as the reader requires it. With "block" and a scale of 1.25
    // both keys appear; with another preset and a scale of 1 just this one does.
    w.key("preset_id");
    w.string(layout.typography.preset_id);
    if (layout.typography.font_scale != 1.0f) {
      w.key("font_scale");
      w.f32(layout.typography.font_scale);
    }
    w.end_object();
  }
  if (!is_default_compile_options(layout.compile_options)) {
    w.key("compile_options");
    write_compile_options(w, layout.compile_options);
  }
  // The keys of this object are data, one per entry of the map, in the map's own iteration order.
  // An empty map leaves the key out, which reads back as empty again.
  if (!layout.rev.empty()) {
    w.key("rev");
    w.begin_object();
    for (const auto& [id, count] : layout.rev) {
      w.key(id);
      w.u64(count);
    }
    w.end_object();
  }
  w.end_object();
  // The caller must check this status before using out; save_model_file does so and writes nothing
  // to disk on a fault.
  return w.finish();
}

}  // namespace velmora::project_model

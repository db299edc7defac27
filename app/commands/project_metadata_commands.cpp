// set_project_meta: the project's metadata, split between project.json and settings.json,
// decoded strictly and written as one record under the binder lock. Runs on the command queue,
// so it lands in the project opened before it was asked.
#include <utility>

#include "velmora/app/app.hpp"
#include "velmora/app/command_registry.hpp"
#include "velmora/app/commands/project_metadata.hpp"
#include "velmora/command-api/json_bridge.hpp"
#include "velmora/app/states.hpp"
#include "velmora/command-api/project_meta_write.hpp"

namespace velmora::app {

namespace sj = util_io::json;

namespace {

// The reader gets only these names and the enum type, so keep their order in step with the
// enumerators of FontSource. The same holds for the focus units below and FocusUnit.
constexpr std::string_view kFontSources[] = {"bundled", "system", "stack"};
constexpr std::string_view kFocusUnits[] = {"off", "sentence", "paragraph"};

// Returns a field reader that stores into the slot or passes on the decoding error. The slot is
// held by reference, so the reader may be used only while the object that owns it lives; the
// functions below use it within the same call.
auto text_into(std::string& slot) {
  return [&slot](const sj::Value& v) { return sj::assign(slot, sj::get_string(v)); };
}
auto bool_into(bool& slot) {
  return [&slot](const sj::Value& v) { return sj::assign(slot, sj::get_bool(v)); };
}
auto texts_into(std::vector<std::string>& slot) {
  return [&slot](const sj::Value& v) { return sj::assign(slot, sj::get_string_list(v)); };
}

// Builds the label aside and returns it only when the read succeeds, so a caller never receives
// one half filled. All three members are required: a label sent without a color is refused.
sj::Result<project_model::Label> read_label(const sj::Value& v) {
  project_model::Label label;
  auto read = sj::read_object(v, "struct LabelDto",
                              {sj::required("id", text_into(label.id)), sj::required("name", text_into(label.name)),
                               sj::required("color", text_into(label.color))});
  if (!read) return std::unexpected(read.error());
  return label;
}

// Same pattern as the labels, but a status has just an id and a name.
sj::Result<project_model::ProjectStatus> read_status(const sj::Value& v) {
  project_model::ProjectStatus status;
  auto read = sj::read_object(v, "struct ProjectStatusDto",
                              {sj::required("id", text_into(status.id)), sj::required("name", text_into(status.name))});
  if (!read) return std::unexpected(read.error());
  return status;
}

// Both members are required once a font is given, and the source must be one of the three names
// listed above.
sj::Result<project_model::ProjectFont> read_font(const sj::Value& v) {
  project_model::ProjectFont font;
  auto read = sj::read_object(
      v, "struct ProjectFontDto",
      {sj::required("family", text_into(font.family)),
       sj::required("source", [&](const sj::Value& s) { return sj::assign(font.source, sj::get_enum<project_model::FontSource>(s, kFontSources)); })});
  if (!read) return std::unexpected(read.error());
  return font;
}

// Members left out keep the value the type starts with: {"focus": true} turns focus on and leaves
// the width at 680.
sj::Result<project_model::WritingMode> read_writing_mode(const sj::Value& v) {
  project_model::WritingMode mode;  // a given object defaults the content width to 680
  auto read = sj::read_object(
      v, "struct WritingModeDto",
      {sj::optional("distraction_free", bool_into(mode.distraction_free)), sj::optional("focus", bool_into(mode.focus)),
       sj::optional("focus_unit",
                    [&](const sj::Value& s) { return sj::assign(mode.focus_unit, sj::get_enum<project_model::FocusUnit>(s, kFocusUnits)); }),
       sj::optional("typewriter", bool_into(mode.typewriter)),
       sj::optional("df_content_width", [&](const sj::Value& n) { return sj::assign(mode.df_content_width, sj::get_u32(n)); })});
  if (!read) return std::unexpected(read.error());
  return mode;
}

// The preset is required inside a given object, although the typography as a whole may be left
// out. A missing scale stays at 1.
sj::Result<project_model::TypographySettings> read_typography(const sj::Value& v) {
  project_model::TypographySettings typography{"", 1.0f};
  auto read = sj::read_object(
      v, "struct TypographyDto",
      {sj::required("preset_id", text_into(typography.preset_id)),
       sj::optional("font_scale", [&](const sj::Value& n) { return sj::assign(typography.font_scale, sj::get_f32(n)); })});
  if (!read) return std::unexpected(read.error());
  return typography;
}

// Each member is optional, and one left out keeps the default of ProjectIdentity. After decoding,
// a missing member cannot be told from one sent with that default value.
sj::Result<command_api::ProjectIdentity> read_identity(const sj::Value& v) {
  command_api::ProjectIdentity id;
  auto read = sj::read_object(
      v, "struct ProjectIdentityDto",
      {sj::optional("name", text_into(id.name)), sj::optional("author", text_into(id.author)),
       sj::optional("subtitle", text_into(id.subtitle)), sj::optional("author_full_name", text_into(id.author_full_name)),
       sj::optional("author_sort", text_into(id.author_sort)), sj::optional("publisher", text_into(id.publisher)),
       sj::optional("description", text_into(id.description)), sj::optional("copyright", text_into(id.copyright)),
       sj::optional("keywords", texts_into(id.keywords)), sj::optional("created", text_into(id.created))});
  if (!read) return std::unexpected(read.error());
  return id;
}

// The lists and texts are checked for their type, while the overrides go through get_any, so their
// inner shape is not checked here.
sj::Result<project_model::CompileOptions> read_compile_options(const sj::Value& v) {
  project_model::CompileOptions options;
  auto read = sj::read_object(
      v, "struct CompileOptionsDto",
      {sj::optional("format_id", text_into(options.format_id)), sj::optional("output_kind", text_into(options.output_kind)),
       sj::optional("excluded_statuses", texts_into(options.excluded_statuses)),
       sj::optional("last_output_path", text_into(options.last_output_path)),
       sj::optional("overrides", [&](const sj::Value& o) { return sj::assign(options.overrides, sj::get_optional(o, sj::get_any)); }),
       sj::optional("excluded_ulids", texts_into(options.excluded_ulids))});
  if (!read) return std::unexpected(read.error());
  return options;
}

// Adapts a record reader to a field reader. The record is replaced as a whole and not merged:
// members left out take the defaults of the inner reader, not what the slot held before. So
// {"writing_mode": {}} yields a width of 680, although the slot was preset to 0.
template <typename T, typename F>
std::function<sj::Status(const sj::Value&)> record_into(T& slot, F read) {
  return [&slot, read](const sj::Value& v) { return sj::assign(slot, read(v)); };
}

}  // namespace

// Labels and statuses must be present, even if their lists are empty; the other members may be
// missing. Those presets that matter are set before the read, because a missing optional member
// leaves its slot untouched.
sj::Result<command_api::ProjectMeta> decode_set_project_meta_args(const sj::Value& value) {
  command_api::ProjectMeta a;
  // A missing object is all off with a content width of 0; a given object defaults the width to
  // 680. A missing typography is an empty preset at scale 1.
  a.writing_mode = project_model::WritingMode{false, false, project_model::FocusUnit::off, false, 0};
  a.typography = project_model::TypographySettings{"", 1.0f};
  a.default_language = "en";
  // Font, word target and deadline pass through get_optional and can be stored as absent. The
  // writing mode, typography, identity and compile options go straight to their readers, which
  // receive whatever value was sent.
  auto read = sj::read_object(
      value, "struct SetProjectMetaArgs",
      {sj::required("labels", [&](const sj::Value& v) { return sj::assign(a.labels, sj::get_list(v, read_label)); }),
       sj::required("statuses", [&](const sj::Value& v) { return sj::assign(a.statuses, sj::get_list(v, read_status)); }),
       sj::optional("font", [&](const sj::Value& v) { return sj::assign(a.font, sj::get_optional(v, read_font)); }),
       sj::optional("word_target", [&](const sj::Value& v) { return sj::assign(a.word_target, sj::get_optional(v, sj::get_u32)); }),
       sj::optional("word_deadline",
                    [&](const sj::Value& v) { return sj::assign(a.word_deadline, sj::get_optional(v, sj::get_string)); }),
       sj::optional("writing_mode", record_into(a.writing_mode, read_writing_mode)),
       sj::optional("typography", record_into(a.typography, read_typography)),
       sj::optional("default_language", text_into(a.default_language)),
       sj::optional("identity", record_into(a.identity, read_identity)),
       sj::optional("compile_options", record_into(a.compile_options, read_compile_options))});
  if (!read) return std::unexpected(read.error());
  return a;
}

// Lets the registry decode this type as a command argument. The specialization has to stay above
// the registration at the end, since it must be declared before the first use that would
// instantiate the general template.
template <>
struct ArgDecoder<command_api::ProjectMeta> {
  static std::expected<command_api::ProjectMeta, std::string> decode(const Json& v) {
    // The argument is converted to the value type that the strict readers work on.
    auto decoded = decode_set_project_meta_args(command_api::to_strict_value(v));
    // The decoder's error type is a plain string, so only the message of the decoding error is
    // kept.
    if (!decoded) return std::unexpected(decoded.error().message());
    return std::move(*decoded);
  }
};

namespace {

// Runs with arguments already decoded, so a malformed request does not get as far as the write. A
// write error becomes the command's error; success answers null.
CommandResult set_project_meta(CommandContext& ctx, const command_api::ProjectMeta& meta) {
  if (auto written = command_api::write_project_meta(ctx.app().state<BinderState>(), meta); !written) {
    return std::unexpected(std::move(written.error()));
  }
  return Json(nullptr);
}

}  // namespace

// The command takes a single argument, the whole record, and the template type is what selects the
// decoder above.
void register_project_metadata_commands(CommandRegistry& registry) {
  registry.add<command_api::ProjectMeta>("set_project_meta", set_project_meta);
}

}  // namespace velmora::app

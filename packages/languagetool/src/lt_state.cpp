/*
 * Gives access to the engine's shared state and decides whether an installation is in place.
 * Readers get copies made under a lock, so two calls in a row may describe different moments. The
 * install record makes a round trip through version.json, and is_lt_installed compares it with the
 * configuration; provisioning uses that to skip work, and start to refuse an engine that is
 * missing.
 */
#include "velmora/languagetool/lt_state.hpp"

#include "velmora/util-io/file_read.hpp"
#include "velmora/util-io/json_reader.hpp"
#include "velmora/util-io/json_writer.hpp"

namespace velmora::languagetool {

namespace json = util_io::json;

std::string_view kind_name(LtStatus::Kind kind) {
  using K = LtStatus::Kind;
  switch (kind) {
    case K::not_installed: return "not_installed";
    case K::downloading: return "downloading";
    case K::installing: return "installing";
    case K::starting: return "starting";
    case K::ready: return "ready";
    case K::stopped: return "stopped";
    case K::error: return "error";
  }
  return "error";
}

std::string short_text(const LtStatus& s) {
  switch (s.kind) {
    case LtStatus::Kind::downloading:
      // The total is optional, so without one the text gives the bytes received alone.
      if (s.progress.total) {
        return "downloading (" + std::to_string(s.progress.downloaded) + "/" + std::to_string(*s.progress.total) + " bytes)";
      }
      return "downloading (" + std::to_string(s.progress.downloaded) + " bytes)";
    case LtStatus::Kind::error: return "error: " + s.message;
    default: return std::string(kind_name(s.kind));
  }
}

LanguageToolState make_languagetool_state(LtConfig config) {
  LanguageToolState state;
  *state.config->lock_ignoring_poison() = std::move(config);
  return state;
}

// The records are only ever replaced whole, so a poisoned lock still holds a whole value.
LtConfig lt_config(const LanguageToolState& s) { return *s.config->lock_ignoring_poison(); }
LtStatus lt_status(const LanguageToolState& s) { return *s.status->lock_ignoring_poison(); }
// The state is const but its records are reached through pointers, which is why a setter can take
// it by const reference.
void set_lt_status(const LanguageToolState& s, LtStatus status) { *s.status->lock_ignoring_poison() = std::move(status); }
LtRuntime lt_runtime(const LanguageToolState& s) { return *s.runtime->lock_ignoring_poison(); }
// One lock covers both fields, so lt_runtime cannot return a new path with the old flag. The port
// is left as it was.
void set_java(const LanguageToolState& s, std::optional<std::string> java_path, bool using_system_java) {
  auto r = s.runtime->lock_ignoring_poison();
  r->java_path = std::move(java_path);
  r->using_system_java = using_system_java;
}

// Must match the folder the archive unpacks to. The lifecycle code also recognises its own servers
// by this exact path on their command line, so a changed layout would stop it from matching
// servers started under the old one.
Path server_jar_path(const Path& install_dir, const std::string& version) {
  return install_dir / "dist" / ("LanguageTool-" + version) / "languagetool-server.jar";
}

std::expected<VersionJson, LtError> read_version_file(const Path& install_dir) {
  auto text = util_io::read_file_bytes(install_dir / "version.json");
  if (!text) return std::unexpected(LtError::io(text.error().message()));
  auto value = json::parse(*text);
  if (!value) return std::unexpected(LtError::json(value.error().message()));
  VersionJson v;
  auto r = json::read_object(
      *value, "struct VersionJson",
      {json::required("lt_version", [&](const json::Value& x) { return json::assign(v.lt_version, json::get_string(x)); }),
       json::required("lt_sha256", [&](const json::Value& x) { return json::assign(v.lt_sha256, json::get_string(x)); }),
       json::required("java_path", [&](const json::Value& x) { return json::assign(v.java_path, json::get_string(x)); }),
       json::required("using_system_java", [&](const json::Value& x) { return json::assign(v.using_system_java, json::get_bool(x)); })});
  if (!r) return std::unexpected(LtError::json(r.error().message()));
  return v;
}

// The keys must stay the same as those read_version_file requires, or a fresh installation would
// not be recognised.
std::string write_version_json(const VersionJson& v) {
  std::string out;
  json::Writer w(out);
  w.begin_object();
  w.key("lt_version");
  w.string(v.lt_version);
  w.key("lt_sha256");
  w.string(v.lt_sha256);
  w.key("java_path");
  w.string(v.java_path);
  w.key("using_system_java");
  w.boolean(v.using_system_java);
  w.end_object();
  return out;
}

bool is_lt_installed(const LtConfig& config) {
  std::error_code ec;
  // The error_code overload makes a failed lookup count as not installed instead of throwing.
  if (!std::filesystem::exists(server_jar_path(config.install_dir, config.version), ec)) return false;
  auto v = read_version_file(config.install_dir);
  // A missing or unreadable record also means not installed, which lets provisioning run again.
  if (!v || v->lt_version != config.version) return false;
  // Without a configured digest the version alone decides; with one, changing it makes the present
  // installation count as outdated.
  return config.zip_sha256.empty() || v->lt_sha256 == config.zip_sha256;
}

}  // namespace velmora::languagetool

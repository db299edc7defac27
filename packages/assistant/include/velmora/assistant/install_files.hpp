// The files of the private assistant folder: the private install's marker
// (`ollama-version.json`), the version file of a provisioning (`assistant.version.json`) and the
// unpacking of the downloaded build.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "velmora/assistant/error.hpp"

namespace velmora::assistant {

inline constexpr std::string_view kOllamaMarkerFile = "ollama-version.json";
inline constexpr std::string_view kVersionFile = "assistant.version.json";
inline constexpr std::string_view kPartFile = "ollama.part";

// `ollama-version.json` reads as an object whose "version" is the pinned build.
bool private_install_current(const std::filesystem::path& data_dir);
// {\n  "version": "v0.30.10-1"\n}
std::string ollama_marker_text();

struct VersionFile {
  std::string model_id;
  std::uint32_t schema_version = 1;
  bool ollama_managed = false;
  friend bool operator==(const VersionFile&, const VersionFile&) = default;
};

// An object with the three keys (a missing or repeated one is an error, others ignored) or an
// array of the three values in the order model_id, schema_version, ollama_managed.
std::expected<VersionFile, AssistantError> parse_version_file(std::string_view text);
// The file in the data folder; any read or parse failure is an error.
std::expected<VersionFile, AssistantError> read_assistant_data(const std::filesystem::path& data_dir);
// Two-space indentation, keys model_id, schema_version, ollama_managed.
std::string version_file_text(const VersionFile& file);

// Unpacks the server build (a tar, optionally compressed) into the data folder: entries under
// "bin/" and "lib/" only, "\" read as "/", leading "./" removed, folder entries skipped.
// Refused (install_failed): absolute names, ".." components, links, other entry types and
// anything outside bin/ and lib/. Stored permission bits are not applied. Each file is written
// beside its place and renamed into it once whole, so a failure leaves no half-written file;
// bin/ollama comes last, so a failed unpack leaves no server to start.
std::expected<void, AssistantError> extract_ollama(const std::filesystem::path& archive,
                                                   const std::filesystem::path& data_dir);

}  // namespace velmora::assistant

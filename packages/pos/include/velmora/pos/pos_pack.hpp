// The tagger's pack on the shared road: "<lang>.pos.json" (the model), "<lang>.pos.version.json"
// (three keys: no fst_format_version), received as "<lang>.pos.tar.gz.part"; events
// "pos_status_<lang>"; the writer's texts "I/O error: ", "HTTP error: ", "JSON error: ",
// "checksum mismatch: expected …, got …", "model error: ".
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>

#include "velmora/language-pack/pack_engine.hpp"
#include "velmora/pos/tagger.hpp"

namespace velmora::pos {

using PosConfig = language_pack::PackConfig;
using PosError = language_pack::PackError;
using PosHandle = language_pack::PackEngineHandle;

inline constexpr std::uint64_t kMaxPosArchiveBytes = 256ull << 20;
// The model file is read whole and parsed in memory; one larger than this (far past any real
// model) is refused unread.
inline constexpr std::uint64_t kMaxPosModelBytes = 1ull << 30;

language_pack::PackSpec pos_spec(std::chrono::milliseconds idle_timeout = std::chrono::seconds(30));
std::string pos_error_text(const PosError& error);

// Status ready when the source URL is empty, else not_installed; no model.
PosHandle new_pos_tagger(PosConfig config);
void configure_pos_tagger(PosTagger& engine, const std::filesystem::path& data_dir);
bool is_pos_installed(const PosConfig& config);
std::filesystem::path pos_model_path(const PosConfig& config);
// Stores the model and ready, or error ("I/O error: …", "JSON error: …") keeping the old model.
std::expected<void, PosError> load_pos_model(PosTagger& engine);

}  // namespace velmora::pos

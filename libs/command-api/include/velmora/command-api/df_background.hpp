// The distraction-free background: at most one file "background.<ext>" in the backgrounds
// folder of the application-data folder, shown behind the text through the asset protocol.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "velmora/command-api/command_error.hpp"

namespace velmora::command_api {

// <data>/backgrounds (not created here).
std::filesystem::path backgrounds_dir(const std::filesystem::path& data_dir);

// The extension as stored: leading full stops stripped, lower-cased; nullopt unless one of
// jpg, png, ogg, mp4, webp, jpeg, webm.
std::optional<std::string> background_extension(std::string_view ext);

// Replaces the stored background with `bytes` under "background.<ext>" and answers that name.
// Failures: invalid_input "unsupported background format: {ext as given}"; io with the
// system's text when the folder cannot be made or the file written.
std::expected<std::string, CommandError> save_df_background(const std::filesystem::path& folder,
                                                            std::span<const std::uint8_t> bytes, std::string_view ext);

// Removes every entry whose stem is exactly "background"; a folder that cannot be listed, or
// an entry that cannot be removed, is left as it is.
void remove_previous_backgrounds(const std::filesystem::path& folder);

}  // namespace velmora::command_api

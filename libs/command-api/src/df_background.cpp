/*
 * Stores one background file per folder, named "background" plus its accepted extension. Saving
 * checks the extension, creates the folder, removes earlier backgrounds and then writes the bytes,
 * so a refused format leaves the old one in place.
 */
#include "velmora/command-api/df_background.hpp"

#include <unicode/unistr.h>

#include <array>
#include <fstream>
#include <system_error>

namespace velmora::command_api {

namespace fs = std::filesystem;

fs::path backgrounds_dir(const fs::path& data_dir) { return data_dir / "backgrounds"; }

// Answers the extension in lower case without leading dots, or nothing if it is not accepted:
// ".PNG" gives "png". "jpeg" stays "jpeg" and is not turned into "jpg".
std::optional<std::string> background_extension(std::string_view ext) {
  while (ext.starts_with('.')) ext.remove_prefix(1);
  std::string lower;
  icu::UnicodeString::fromUTF8(icu::StringPiece(ext.data(), static_cast<std::int32_t>(ext.size())))
      .toLower()
      .toUTF8String(lower);
  static constexpr std::array<std::string_view, 7> accepted{"jpg", "png", "ogg", "mp4", "webp", "jpeg", "webm"};
  for (std::string_view a : accepted) {
    if (lower == a) return lower;
  }
  return std::nullopt;
}

void remove_previous_backgrounds(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    // The stem compared as bytes: "Background" and "background.old.png" stay.
    if (it->path().stem().native() != "background") continue;
    std::error_code ignored;
    // The link's own status is asked for, so a link to a folder counts as a file and only the link
    // is removed. Failures are ignored and the loop goes on.
    if (!fs::is_directory(it->symlink_status(ignored))) fs::remove(it->path(), ignored);
  }
}

std::expected<std::string, CommandError> save_df_background(const fs::path& folder, std::span<const std::uint8_t> bytes,
                                                            std::string_view ext) {
  const auto normalised = background_extension(ext);
  if (!normalised) {
    return std::unexpected(CommandError::invalid_input("unsupported background format: " + std::string(ext)));
  }
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(CommandError::io(ec.message()));
  // Needed because the extension may change: saving a png after a jpg would otherwise leave two
  // backgrounds.
  remove_previous_backgrounds(folder);
  const std::string name = "background." + *normalised;
  std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
  if (out) out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closed before the check because buffered bytes may reach the disk only now, and a full disk
  // would show here. A failed open ends in the same check.
  out.close();
  if (!out) {
    const int err = errno != 0 ? errno : EIO;
    return std::unexpected(CommandError::io(std::error_code(err, std::generic_category()).message()));
  }
  return name;
}

}  // namespace velmora::command_api

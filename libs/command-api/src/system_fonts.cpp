/*
 * Lists the font families fontconfig knows as a sorted list without repeats, or a CommandError
 * when fontconfig yields nothing to read. Each fontconfig object sits in a unique_ptr with its
 * matching destroy function, so an early return frees what was already built.
 */
#include "velmora/command-api/system_fonts.hpp"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>

namespace velmora::command_api {

std::expected<std::vector<std::string>, CommandError> list_system_fonts() {
  // A configuration of its own per call, so fonts installed meanwhile are seen.
  std::unique_ptr<FcConfig, decltype(&FcConfigDestroy)> config(FcInitLoadConfigAndFonts(), FcConfigDestroy);
  if (!config) return std::unexpected(CommandError::internal("font list: fontconfig could not be initialised"));
  // An empty pattern sets no condition, so the listing takes in every font of the configuration.
  std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(), FcPatternDestroy);
  std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(FcObjectSetBuild(FC_FAMILY, nullptr),
                                                                      FcObjectSetDestroy);
  if (!pattern || !objects) return std::unexpected(CommandError::internal("font list: out of memory"));
  std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> fonts(
      FcFontList(config.get(), pattern.get(), objects.get()), FcFontSetDestroy);
  if (!fonts) return std::unexpected(CommandError::internal("font list: fontconfig listed no font set"));
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(fonts->nfont));
  for (int i = 0; i < fonts->nfont; ++i) {
    FcChar8* family = nullptr;
    // Index 0 takes only a font's first family name. The string belongs to the pattern, so it is
    // copied before the set is destroyed.
    if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family != nullptr) {
      names.emplace_back(reinterpret_cast<const char*>(family));
    }
  }
  // The order is by byte value, so "Zed" comes before "alpha". std::unique drops only neighbouring
  // repeats and needs this sort first.
  std::stable_sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace velmora::command_api

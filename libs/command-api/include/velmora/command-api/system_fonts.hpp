// The families of the fonts installed on this machine (fontconfig), for the font pickers.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "velmora/command-api/command_error.hpp"

namespace velmora::command_api {

// Every family name fontconfig reports (each font's first family name), sorted byte-wise and
// without duplicates. Asks fontconfig afresh on every call (FONTCONFIG_FILE is honoured).
// Failure: internal, when fontconfig cannot be initialised or listed.
std::expected<std::vector<std::string>, CommandError> list_system_fonts();

}  // namespace velmora::command_api

// Installing LanguageTool: a Java of 17 or later found (JAVA_HOME, PATH, the install folder's
// jre) or fetched and unpacked with tar, the server archive downloaded, checked and unpacked
// into dist, version.json written last. A downloaded runtime or server is only run once its
// SHA-256 matched a pinned or configured digest; a Java found on the machine is the machine's.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "velmora/languagetool/lt_state.hpp"

namespace velmora::languagetool {

using LtEmit = std::function<void(const LtStatus&)>;

struct ProvisionLimits {
  std::chrono::milliseconds idle_timeout{30'000};  // a download silent this long fails
  std::chrono::milliseconds probe_limit{20'000};   // `java -version`
};

// The whole road, with its stored statuses; the final one is the caller's (see languagetool_ops).
std::expected<void, LtError> provision(const LanguageToolState& state, const LtEmit& emit,
                                       const ProvisionLimits& limits = {});

// The major version in the first double-quoted text of `java -version`'s output.
std::optional<std::uint32_t> parse_java_major(std::string_view text);
// Runs `<java> -version`; 0 when it cannot run or says nothing readable.
std::uint32_t probe_java(const std::string& java, std::chrono::milliseconds limit = std::chrono::seconds(20));
// <folder>/bin/java, or <folder>/<one entry>/bin/java.
std::optional<Path> find_java_in(const Path& folder);
// Unpacks a ZIP archive into `destination`, refusing entries that are absolute or have a ".."
// component; modes are kept to their permission bits (never setuid, setgid or sticky).
std::expected<void, LtError> extract_zip(const Path& archive, const Path& destination);

}  // namespace velmora::languagetool

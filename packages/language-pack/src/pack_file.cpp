/*
 * Reads a whole file into memory, refusing one that exceeds a byte limit.
 */
#include "velmora/language-pack/pack_file.hpp"

#include <fmt/format.h>

#include <system_error>

#include "velmora/language-pack/pack_error.hpp"
#include "velmora/util-io/file_read.hpp"

namespace velmora::language_pack {

std::expected<std::string, std::string> read_pack_file(const std::filesystem::path& path, std::uint64_t limit) {
  const auto too_large = [&] { return std::unexpected(fmt::format("file larger than {} bytes", limit)); };
  std::error_code ec;
  if (const auto size = std::filesystem::file_size(path, ec); !ec && size > limit) return too_large();
  // One byte more than the limit is requested, so a file that grew after the size check is still
  // caught: with a limit of 10, reading 11 bytes means too large.
  auto bytes = util_io::read_file_head(path, static_cast<std::size_t>(limit) + 1);
  if (!bytes) return std::unexpected(os_text(bytes.error().value()));
  if (bytes->size() > limit) return too_large();
  return std::move(*bytes);
}

}  // namespace velmora::language_pack

// The built-in model catalogue, the memory advice and the machine information offered to the
// interface.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "velmora/util-io/json_value.hpp"

namespace velmora::assistant {

struct ModelCatalogEntry {
  std::string_view id;
  std::string_view display_name;
  std::string_view role;  // "chat" or "embedding"
  std::string_view description;
  float size_gb;
  std::uint32_t min_memory_gb;
};

std::span<const ModelCatalogEntry> model_catalog();
// First row whose id is equal, or nullptr.
const ModelCatalogEntry* find_catalog_model(std::string_view id);
// The 12 rows as objects {id, display_name, role, size_gb, min_ram_gb, description}.
util_io::json::Value catalog_json();

struct ModelAdvice {
  std::string_view model_id;
  std::uint64_t download_size_bytes;
  std::string_view ram_tier;  // "LOW", "MEDIUM", "HIGH"
};

// Tier by the machine's memory in bytes: at most 8 GiB (or unknown) LOW, at most 20 GiB MEDIUM,
// above HIGH.
ModelAdvice model_advice(std::optional<std::uint64_t> memory_bytes);
util_io::json::Value advice_json(const ModelAdvice& advice);
// {"ram_gb": <whole GiB>, "arch": "<machine>"}; unknown memory counts as 0.
util_io::json::Value device_info_json(std::optional<std::uint64_t> memory_bytes, std::string_view arch);

// The "MemTotal:" line of /proc/meminfo ("MemTotal:  16318480 kB") in bytes; none when absent,
// not a decimal number in kB, or overflowing.
std::optional<std::uint64_t> parse_meminfo_total(std::string_view meminfo);

// What the machine is, read from the system; replaceable for tests of the tiers.
struct MachineProbe {
  std::filesystem::path meminfo = "/proc/meminfo";
  std::optional<std::uint64_t> memory_override;  // when set, used instead of the file
  std::optional<std::uint64_t> memory_bytes() const;
  // uname's machine ("x86_64" here); "unknown" when it cannot be read.
  std::string arch() const;
};

}  // namespace velmora::assistant

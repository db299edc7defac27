/*
 * Holds the fixed list of models the assistant offers, and picks a chat model to suggest from the
 * machine's memory. MachineProbe supplies the byte count, either its override or the figure
 * parse_meminfo_total reads from a meminfo text, and model_advice turns that count into a tier.
 * Memory that cannot be determined travels as an empty optional and counts as 0 only where it is
 * used. The JSON builders shape these values for output and keep no state; the table is constant,
 * so nothing here needs a lock.
 */
#include "velmora/assistant/catalog.hpp"

#include <sys/utsname.h>

#include <charconv>
#include <cstdlib>

#include "velmora/util-io/file_read.hpp"
#include "velmora/util-io/json_writer.hpp"

namespace velmora::assistant {

namespace json = util_io::json;

namespace {

// The row order is the order catalog_json puts out. Rows must stay in static storage, since
// model_catalog and find_catalog_model hand out views and pointers into this array. The ids and
// sizes of the suggested chat models are repeated by hand in model_advice, so a change to one of
// those rows must be made there too.
constexpr ModelCatalogEntry kModels[] = {
    {"qwen3:1.7b", "Qwen3 1.7B", "chat", "Fastest response; great for quick questions on 4–8 GB RAM machines.", 1.1f, 4},
    {"qwen3:4b", "Qwen3 4B", "chat", "Good quality on modest hardware; solid choice for 8 GB RAM machines.", 2.6f, 6},
    {"qwen3:8b", "Qwen3 8B", "chat", "Best balance of quality and speed; recommended for 16 GB RAM.", 5.2f, 10},
    {"qwen3:14b", "Qwen3 14B", "chat", "High quality writing assistance; needs 20+ GB RAM.", 9.0f, 20},
    {"gemma3:4b", "Gemma 3 4B", "chat", "Google's compact model; strong instruction following on 8 GB RAM.", 3.3f, 6},
    {"gemma3:12b", "Gemma 3 12B", "chat", "Google's mid-size model; excellent writing quality for 16 GB RAM.", 8.1f, 14},
    {"llama3.2:3b", "Llama 3.2 3B", "chat", "Meta's lightweight model; fast and capable on any modern laptop.", 2.0f, 6},
    {"mistral-small3.1:24b", "Mistral Small 3.1 24B", "chat",
     "Mistral's latest compact model; near-frontier quality for 32 GB RAM machines.", 14.0f, 24},
    {"deepseek-r1:7b", "DeepSeek R1 7B", "chat",
     "Reasoning-focused model; thinks step by step before answering. Good for 16 GB RAM.", 4.7f, 8},
    {"deepseek-r1:14b", "DeepSeek R1 14B", "chat",
     "Stronger reasoning distill; excellent for complex creative problems on 24 GB RAM.", 9.0f, 16},
    {"nomic-embed-text", "Nomic Embed Text", "embedding",
     "Fast, lightweight embedding model for project indexing. Recommended default.", 0.27f, 2},
    {"mxbai-embed-large", "MixedBread Embed Large", "embedding",
     "Higher accuracy embeddings; better search results at a small size cost.", 0.67f, 2},
};

constexpr std::uint64_t kGiB = 1ull << 30;

json::Member member(std::string key, json::Value value) { return json::Member{std::move(key), {}, std::move(value)}; }

json::Value text(std::string_view s) { return json::Value::string(std::string(s)); }

// The shortest decimal of the 32-bit value (1.1, not 1.100000023841858), kept as the double it
// reads back as so that every writer prints it the same way.
json::Value float_value(float f) { return json::Value::f64(std::strtod(json::format_f32(f).c_str(), nullptr)); }

}  // namespace

std::span<const ModelCatalogEntry> model_catalog() { return kModels; }

// The id must match in full, tag included: "qwen3" finds nothing although "qwen3:4b" is listed. An
// unknown id gives null, so the caller has to check; a found row stays valid for the whole run.
const ModelCatalogEntry* find_catalog_model(std::string_view id) {
  for (const auto& row : kModels) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

json::Value catalog_json() {
  std::vector<json::Value> rows;
  for (const auto& row : kModels) {
    rows.push_back(json::Value::object({member("id", text(row.id)), member("display_name", text(row.display_name)),
                                        member("role", text(row.role)), member("size_gb", float_value(row.size_gb)),
                                        member("min_ram_gb", json::Value::u64(row.min_memory_gb)),
                                        member("description", text(row.description))}));
  }
  return json::Value::array(std::move(rows));
}

// Both limits belong to the lower tier. For example 16 GiB is 17179869184 bytes, above 8 * kGiB
// (8589934592) and not above 20 * kGiB (21474836480), so it gets MEDIUM. Unknown memory becomes 0
// and so gets LOW, the smallest download.
ModelAdvice model_advice(std::optional<std::uint64_t> memory_bytes) {
  const std::uint64_t bytes = memory_bytes.value_or(0);
  if (bytes <= 8 * kGiB) return {"qwen3:1.7b", 1'100'000'000, "LOW"};
  if (bytes <= 20 * kGiB) return {"qwen3:8b", 5'200'000'000, "MEDIUM"};
  return {"qwen3:14b", 9'000'000'000, "HIGH"};
}

json::Value advice_json(const ModelAdvice& advice) {
  return json::Value::object({member("model_id", text(advice.model_id)),
                              member("download_size_bytes", json::Value::u64(advice.download_size_bytes)),
                              member("ram_tier", text(advice.ram_tier))});
}

// The division rounds down, so 15.6 GiB is shown as 15, and unknown memory is shown as 0.
json::Value device_info_json(std::optional<std::uint64_t> memory_bytes, std::string_view arch) {
  return json::Value::object(
      {member("ram_gb", json::Value::u64(memory_bytes.value_or(0) / kGiB)), member("arch", text(arch))});
}

// Walks the text line by line and lets the first "MemTotal:" line decide: if that line is
// malformed the answer is none, and later lines are not tried. For example "MemTotal:  16384 kB"
// gives 16384 * 1024 = 16777216 bytes.
std::optional<std::uint64_t> parse_meminfo_total(std::string_view meminfo) {
  constexpr std::string_view key = "MemTotal:";
  std::size_t at = 0;
  while (at < meminfo.size()) {
    // A last line without a newline makes find return npos, which min cuts back to the text's end.
    const auto end = std::min(meminfo.find('\n', at), meminfo.size());
    std::string_view line = meminfo.substr(at, end - at);
    // Moved on before the key test, so that the continue below cannot loop on the same line. After
    // the last line this may lie one past the size, which ends the loop.
    at = end + 1;
    if (!line.starts_with(key)) continue;
    line.remove_prefix(key.size());
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    std::uint64_t kib = 0;
    // from_chars skips no leading blanks, hence the trimming before it. It fails on a missing
    // number, a minus sign or a value beyond 64 bits.
    const auto [ptr, ec] = std::from_chars(line.data(), line.data() + line.size(), kib);
    if (ec != std::errc() || ptr == line.data()) return std::nullopt;
    std::string_view unit(ptr, static_cast<std::size_t>(line.data() + line.size() - ptr));
    while (!unit.empty() && (unit.back() == ' ' || unit.back() == '\r')) unit.remove_suffix(1);
    while (!unit.empty() && unit.front() == ' ') unit.remove_prefix(1);
    if (unit != "kB") return std::nullopt;
    // Checked before multiplying, because an unsigned product would wrap silently to a small
    // amount.
    if (kib > UINT64_MAX / 1024) return std::nullopt;
    return kib * 1024;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> MachineProbe::memory_bytes() const {
  // An override wins without the file being read, even when it is 0.
  if (memory_override) return memory_override;
  auto bytes = util_io::read_file_head(meminfo, 64 * 1024);
  if (!bytes) return std::nullopt;
  return parse_meminfo_total(*bytes);
}

std::string MachineProbe::arch() const {
  utsname name{};
  // An empty machine name is treated like a failed call, so the result is never an empty string.
  if (::uname(&name) != 0 || name.machine[0] == '\0') return "unknown";
  return name.machine;
}

}  // namespace velmora::assistant

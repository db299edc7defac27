// The wire forms and tables: statuses, error texts, the catalogue, the memory tiers and the
// machine information, the server base setting.
#include <gtest/gtest.h>

#include "velmora/assistant/catalog.hpp"
#include "velmora/assistant/config.hpp"
#include "velmora/assistant/error.hpp"
#include "velmora/assistant/status.hpp"
#include "velmora/util-io/json.hpp"

namespace velmora::assistant {
namespace {

namespace json = util_io::json;

std::string compact(const json::Value& v) { return json::to_string(v, json::Style::compact).value(); }

TEST(AssistantValues, StatusWireForms) {
  using K = AssistantStatus::Kind;
  const std::pair<AssistantStatus, std::string> cases[] = {
      {AssistantStatus::of(K::not_installed), R"({"kind":"not_installed"})"},
      {AssistantStatus::of(K::needs_install), R"({"kind":"needs_install"})"},
      {AssistantStatus::of(K::server_down), R"({"kind":"server_down"})"},
      {AssistantStatus::downloading(0, std::nullopt), R"({"kind":"downloading","downloaded":0,"total":null})"},
      {AssistantStatus::downloading(512, 4096), R"({"kind":"downloading","downloaded":512,"total":4096})"},
      {AssistantStatus::of(K::indexing), R"({"kind":"indexing"})"},
      {AssistantStatus::of(K::ready), R"({"kind":"ready"})"},
      {AssistantStatus::error("Ollama is not installed"), R"({"kind":"error","message":"Ollama is not installed"})"},
  };
  for (const auto& [status, expected] : cases) EXPECT_EQ(compact(status_json(status)), expected);
  EXPECT_EQ(kind_debug_name(K::server_down), "ServerDown");
}

TEST(AssistantValues, ErrorTexts) {
  using K = AssistantError::Kind;
  AssistantError mismatch{K::embedding_mismatch, "nomic-embed-text", 768, "mxbai-embed-large"};
  const std::pair<AssistantError, std::string> cases[] = {
      {AssistantError::http("timed out"), "HTTP error: timed out"},
      {AssistantError::io("No space left on device"), "IO error: No space left on device"},
      {AssistantError::json("expected value"), "JSON error: expected value"},
      {AssistantError::of(K::not_installed), "Ollama is not installed"},
      {AssistantError::of(K::server_not_running), "Ollama server is not running"},
      {AssistantError::install_failed("delete failed: x"), "Ollama install failed: delete failed: x"},
      {AssistantError::of(K::cancelled), "Request cancelled"},
      {AssistantError::internal("Download cancelled"), "Internal error: Download cancelled"},
      {mismatch,
       "Embedding model mismatch: index was built with model 'nomic-embed-text' (768 dims) but configured model is "
       "'mxbai-embed-large'"},
      {AssistantError::of(K::lock_poisoned), "internal state lock poisoned"},
  };
  for (const auto& [error, expected] : cases) EXPECT_EQ(error.text(), expected);
}

TEST(AssistantValues, CatalogueRowsInOrder) {
  const json::Value catalog = catalog_json();
  ASSERT_EQ(catalog.items().size(), 12u);
  EXPECT_EQ(compact(catalog.items()[0]),
            R"({"id":"qwen3:1.7b","display_name":"Qwen3 1.7B","role":"chat","size_gb":1.1,"min_ram_gb":4,)"
            R"("description":"Fastest response; great for quick questions on 4–8 GB RAM machines."})");
  EXPECT_EQ(compact(catalog.items()[10]),
            R"({"id":"nomic-embed-text","display_name":"Nomic Embed Text","role":"embedding","size_gb":0.27,)"
            R"("min_ram_gb":2,"description":"Fast, lightweight embedding model for project indexing. Recommended default."})");
  EXPECT_NE(compact(catalog).find(R"("id":"qwen3:14b","display_name":"Qwen3 14B","role":"chat","size_gb":9.0)"),
            std::string::npos);
  ASSERT_NE(find_catalog_model("mxbai-embed-large"), nullptr);
  EXPECT_EQ(find_catalog_model("mxbai-embed-large")->role, "embedding");
  EXPECT_EQ(find_catalog_model("qwen3:1.7b:latest"), nullptr);
}

TEST(AssistantValues, MemoryTiersAtTheirBoundaries) {
  constexpr std::uint64_t GiB = 1ull << 30;
  const std::pair<std::optional<std::uint64_t>, std::string> cases[] = {
      {std::nullopt, R"({"model_id":"qwen3:1.7b","download_size_bytes":1100000000,"ram_tier":"LOW"})"},
      {0, R"({"model_id":"qwen3:1.7b","download_size_bytes":1100000000,"ram_tier":"LOW"})"},
      {8 * GiB, R"({"model_id":"qwen3:1.7b","download_size_bytes":1100000000,"ram_tier":"LOW"})"},
      {8 * GiB + 1, R"({"model_id":"qwen3:8b","download_size_bytes":5200000000,"ram_tier":"MEDIUM"})"},
      {16 * GiB, R"({"model_id":"qwen3:8b","download_size_bytes":5200000000,"ram_tier":"MEDIUM"})"},
      {20 * GiB, R"({"model_id":"qwen3:8b","download_size_bytes":5200000000,"ram_tier":"MEDIUM"})"},
      {20 * GiB + 1, R"({"model_id":"qwen3:14b","download_size_bytes":9000000000,"ram_tier":"HIGH"})"},
      {32 * GiB, R"({"model_id":"qwen3:14b","download_size_bytes":9000000000,"ram_tier":"HIGH"})"},
  };
  for (const auto& [bytes, expected] : cases) EXPECT_EQ(compact(advice_json(model_advice(bytes))), expected);
  EXPECT_EQ(compact(device_info_json(17'179'869'184ull, "x86_64")), R"({"ram_gb":16,"arch":"x86_64"})");
  EXPECT_EQ(compact(device_info_json(std::nullopt, "x86_64")), R"({"ram_gb":0,"arch":"x86_64"})");
}

TEST(AssistantValues, MeminfoTotal) {
  const std::pair<std::string, std::optional<std::uint64_t>> cases[] = {
      {"MemTotal:       16318480 kB\nMemFree:  1 kB\n", 16318480ull * 1024},
      {"MemFree:  1 kB\nMemTotal: 8388608 kB", 8ull << 30},
      {"MemTotal: 12 MB\n", std::nullopt},
      {"MemTotal: lots kB\n", std::nullopt},
      {"MemTotal: 99999999999999999999 kB\n", std::nullopt},
      {"MemTotal: 18014398509481984 kB\n", std::nullopt},  // overflows in bytes
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_meminfo_total(text), expected) << text;
  MachineProbe probe;
  EXPECT_EQ(probe.arch(), "x86_64");
  EXPECT_TRUE(probe.memory_bytes().has_value());
  probe.memory_override = 5;
  EXPECT_EQ(probe.memory_bytes(), 5u);
}

TEST(AssistantValues, ServerBaseSetting) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"http://127.0.0.1:11434", "http://127.0.0.1:11434"},
      {"http://127.0.0.1:11434/", "http://127.0.0.1:11434"},
      {"https://ollama.local", "https://ollama.local"},
      {"ftp://127.0.0.1", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"http://", std::nullopt},
      {"http://user:secret@host", std::nullopt},
      {"http://host/?x=1", std::nullopt},
      {"http://host\r\nX: y", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(normalized_server_base(text), expected) << text;
  EXPECT_EQ(ollama_download_url("https://example.test/r"),
            "https://example.test/r/v0.30.10/ollama-v0.30.10-linux-amd64.tgz");
}

}  // namespace
}  // namespace velmora::assistant

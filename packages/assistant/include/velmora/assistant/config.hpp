// The assistant engine's configuration and the pinned Ollama build it installs.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::assistant {

// The pinned server build. The tag names the release folder and the archive; the build
// identifier is what `ollama-version.json` records.
inline constexpr std::string_view kOllamaReleaseTag = "v0.30.10";
inline constexpr std::string_view kOllamaBuild = "v0.30.10-1";
// The Linux x86_64 asset: a tar (gzip-compressed) holding bin/ollama and lib/ollama/.
inline constexpr std::string_view kOllamaArchiveFormat = "ollama-{}-linux-amd64.tgz";
inline constexpr std::string_view kOllamaReleaseBase = "https://github.com/velmora-app/velmora-assistant/releases/download";
// SHA-256 of the archive published at the release location. Until the build is published this
// matches no file, so an install from the default source is refused rather than run unchecked;
// a mirror and its digest are given through the download overrides ("ollama.url", "ollama.sha256").
inline constexpr std::string_view kOllamaArchiveSha256 =
    "0000000000000000000000000000000000000000000000000000000000000000";

inline constexpr std::string_view kDefaultServerBase = "http://127.0.0.1:11434";
inline constexpr std::string_view kDefaultChatModel = "qwen3:1.7b";
inline constexpr std::string_view kDefaultEmbeddingModel = "nomic-embed-text";

// "ollama-v0.30.10-linux-amd64.tgz"
std::string ollama_archive_name();
// "<base>/v0.30.10/ollama-v0.30.10-linux-amd64.tgz"
std::string ollama_download_url(std::string_view base = kOllamaReleaseBase);

struct AssistantConfig {
  std::filesystem::path data_dir;
  std::string chat_model{kDefaultChatModel};
  std::string embedding_model{kDefaultEmbeddingModel};
  std::string server_base{kDefaultServerBase};  // the "assistant.baseUrl" setting
  std::uint32_t context_tokens = 4096;
  std::chrono::seconds http_timeout{30};
  std::string archive_url = ollama_download_url();
  std::string archive_sha256{kOllamaArchiveSha256};
};

// The server base as requests use it: an http(s) address without user, query or fragment, its
// trailing "/" removed; none for anything else (the caller keeps the default).
std::optional<std::string> normalized_server_base(std::string_view text);

}  // namespace velmora::assistant

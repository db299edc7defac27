// A realistic project folder for benchmarks: a manuscript of parts, chapters and scenes and a
// story bible (characters, places, themes, scenes, notes) with front matter, tags, relationships
// and craft keys, the layout and settings files, and about a million words of varied prose.
// Deterministic for a given seed, so every benchmark that reuses it measures the same project.
// Stateless; one call writes one folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace velmora::bench_corpus {

struct CorpusOptions {
  std::size_t documents = 2000;  // every Markdown document, story bible included
  std::size_t bible_entries = 200;
  std::size_t words = 1'000'000;  // prose words over all documents, roughly
  std::uint64_t seed = 20240611;
};

struct GeneratedProject {
  std::filesystem::path root;
  std::size_t documents = 0;
  std::size_t folders = 0;
  std::size_t words = 0;         // prose words written into bodies
  std::uint64_t bytes = 0;       // bytes of all Markdown files
  std::vector<std::string> document_ulids;  // in layout order
  std::vector<std::filesystem::path> document_paths;
};

// Words the prose uses with a known, moderate frequency, for search benchmarks.
inline constexpr std::string_view kProbeWord = "lantern";       // about one scene in four
inline constexpr std::string_view kProbeSecondWord = "harbour";  // often near the first
inline constexpr std::string_view kProbePhrase = "the old lantern";
inline constexpr std::string_view kProbePrefix = "lant";

// Writes the project into `root`, which must not exist or be empty. The error is a
// description of the file that could not be written.
std::expected<GeneratedProject, std::string> generate_project(const std::filesystem::path& root,
                                                              const CorpusOptions& options = {});

}  // namespace velmora::bench_corpus

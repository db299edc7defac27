// velmora-corpus DIR [--documents N] [--words W] [--seed S]: writes the benchmarks' generated
// project into DIR (which must not exist or be empty) at any scale, so a benchmark can be run on
// it by naming DIR. Defaults: 2,000 documents, 500 words a document, a tenth of the documents in
// the story bible; the same options give the same project.
#include <fmt/format.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>

#include "bench_support.hpp"
#include "generate_project.hpp"

namespace {

std::optional<std::uint64_t> number(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

int usage() {
  std::fputs("usage: velmora-corpus DIR [--documents N] [--words W] [--seed S]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  using velmora::bench_corpus::CorpusOptions;
  std::optional<fs::path> dir;
  std::optional<std::uint64_t> documents, words, seed;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    std::optional<std::uint64_t>* option = arg == "--documents" ? &documents
                                           : arg == "--words"   ? &words
                                           : arg == "--seed"    ? &seed
                                                                : nullptr;
    if (option != nullptr) {
      if (i + 1 >= argc || !(*option = number(argv[++i]))) return usage();
    } else if (!arg.starts_with("-") && !dir) {
      dir = fs::absolute(argv[i]);
    } else {
      return usage();
    }
  }
  if (!dir) return usage();
  std::error_code ec;
  if (fs::exists(*dir, ec) && !fs::is_empty(*dir, ec)) {
    fmt::print(stderr, "velmora-corpus: {} exists and is not empty\n", dir->string());
    return 1;
  }
  CorpusOptions options;
  options.documents = documents.value_or(options.documents);
  options.bible_entries = options.documents / 10;
  options.words = words.value_or(options.documents * 500);
  if (seed) options.seed = *seed;
  if (options.documents < 20) {
    std::fputs("velmora-corpus: --documents must be at least 20\n", stderr);
    return 2;
  }

  velmora::bench_support::silence_logs();
  const auto start = velmora::bench_support::Clock::now();
  auto project = velmora::bench_corpus::generate_project(*dir, options);
  if (!project) {
    fmt::print(stderr, "velmora-corpus: {}\n", project.error());
    return 1;
  }
  fmt::print("{}: {} documents, {} folders, {} words, {:.1f} MB in {:.2f} s\n", dir->string(), project->documents,
             project->folders, project->words, static_cast<double>(project->bytes) / 1e6,
             velmora::bench_support::seconds_since(start));
  return 0;
}

// The help corpus the assistant's router answers from, as the resources ship it.
#include <gtest/gtest.h>

#include "velmora/app/engine_defaults.hpp"
#include "velmora/util-io/content_hash.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::app {
namespace {

const std::filesystem::path kBundled = std::filesystem::path(VELMORA_SOURCE_DIR) / "app/resources/help-corpus/corpus.json";

// Every field of every entry in order, separated so that no two corpora give the same text.
std::string fingerprint_text(const std::vector<CorpusEntry>& entries) {
  std::string out;
  for (const auto& e : entries) {
    for (const std::string* field : {&e.question, &e.answer, &e.answer_es, &e.intent}) out += *field + '\x1f';
    for (const auto& tag : e.tags) out += tag + '\x1e';
    out += '\x1d';
  }
  return out;
}

TEST(HelpCorpusFile, the_bundled_file_gives_the_entries_the_compiled_text_gave) {
  auto entries = read_help_corpus(kBundled);
  ASSERT_TRUE(entries) << entries.error();
  EXPECT_EQ(entries->size(), 53u);
  EXPECT_EQ(*entries, parse_help_corpus(help_corpus_text()));  // the copy staged beside the binaries
  // The fingerprint of the entries the compiled-in text gave before it moved to the resources.
  EXPECT_EQ(util_io::content_hash(fingerprint_text(*entries)),
            "4f7453919bf0e6a204761049aa048b61d7027b9586ecc773c6828402685c72fc");
}

TEST(HelpCorpusFile, a_file_that_cannot_be_read_says_why) {
  util_io::testing::TempDir dir;
  auto missing = read_help_corpus(dir / "corpus.json");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().rfind("I/O error: ", 0), 0u) << missing.error();
  for (const char* text : {"[{\"question\": \"q\"}]", "{}", "[{\"question\": \"q\", \"question\": \"r\"}]"}) {
    util_io::testing::write_file(dir / "corpus.json", text);
    auto refused = read_help_corpus(dir / "corpus.json");
    ASSERT_FALSE(refused) << text;
    EXPECT_EQ(refused.error().rfind("help corpus parse error: ", 0), 0u) << refused.error();
  }
}

}  // namespace
}  // namespace velmora::app

// The help corpus the assistant's router answers from when no model is available, as the
// resources ship it (help-corpus/corpus.json), read through the strict JSON layer.
#include "velmora/app/engine_defaults.hpp"
#include "velmora/app/folders.hpp"
#include "velmora/util-io/file_read.hpp"
#include "velmora/util-io/json.hpp"

namespace velmora::app {

namespace sj = util_io::json;

namespace {

// All five fields are required, and a failed read is returned as the error instead of a partly
// filled entry.
sj::Result<CorpusEntry> read_entry(const sj::Value& v) {
  CorpusEntry e;
  // Makes a reader that stores into the given field. It holds a reference into e, so it must not
  // outlive this function.
  auto text = [](std::string& slot) {
    return [&slot](const sj::Value& value) { return sj::assign(slot, sj::get_string(value)); };
  };
  auto read = sj::read_object(
      v, "struct CorpusEntry",
      {sj::required("question", text(e.question)), sj::required("answer", text(e.answer)),
       sj::required("answer_es", text(e.answer_es)), sj::required("intent", text(e.intent)),
       sj::required("tags", [&e](const sj::Value& value) { return sj::assign(e.tags, sj::get_string_list(value)); })});
  if (!read) return std::unexpected(read.error());
  return e;
}

// Returns syntax and shape errors alike to its two callers, which treat them differently:
// parse_help_corpus hides them, read_help_corpus reports them.
sj::Result<std::vector<CorpusEntry>> decode_help_corpus(std::string_view text) {
  auto value = sj::parse(text);
  if (!value) return std::unexpected(value.error());
  return sj::get_list(*value, read_entry);
}

}  // namespace

// Reads the file on the first call and keeps the text for the life of the process, so the returned
// view stays valid. A failed read is kept too, as empty text, and isn't tried again.
std::string_view help_corpus_text() {
  static const std::string text = [] {
    auto file = AppFolders().help_corpus_file();
    if (!file) return std::string();
    auto bytes = util_io::read_file_bytes(*file);
    return bytes ? std::move(*bytes) : std::string();
  }();
  return text;
}

// Text that can't be decoded gives an empty list, so a caller can't tell it from a corpus without
// entries.
std::vector<CorpusEntry> parse_help_corpus(std::string_view text) {
  auto entries = decode_help_corpus(text);
  return entries ? std::move(*entries) : std::vector<CorpusEntry>{};
}

// Reads afresh at each call, and its message tells a file that couldn't be read from one that
// couldn't be parsed.
std::expected<std::vector<CorpusEntry>, std::string> read_help_corpus(const std::filesystem::path& file) {
  const auto bytes = util_io::read_file_bytes(file);
  if (!bytes) return std::unexpected("I/O error: " + bytes.error().message());
  auto entries = decode_help_corpus(*bytes);
  if (!entries) return std::unexpected("help corpus parse error: " + entries.error().message());
  return std::move(*entries);
}

}  // namespace velmora::app

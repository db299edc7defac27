// The source file: one gzip member of UTF-8 JSON lines, each a headword and its senses.
#include <archive.h>
#include <archive_entry.h>

#include <memory>

#include <fmt/format.h>

#include "velmora/thesaurus/thesaurus.hpp"
#include "velmora/util-io/json_reader.hpp"
#include "velmora/util-io/utf8.hpp"

namespace velmora::thesaurus {

namespace json = util_io::json;

namespace {

// Lets unique_ptr free the reader on each of the early returns in gunzip.
struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};

// The raw format presents the unpacked stream as a single entry without a name, so the steps are
// open, check the filter, read one header, then read the data. Errors come back as plain text, to
// which the caller adds its prefix.
std::expected<std::string, std::string> gunzip(std::string_view bytes) {
  std::unique_ptr<archive, ArchiveCloser> a(archive_read_new());
  archive_read_support_filter_gzip(a.get());
  archive_read_support_format_raw(a.get());
  if (archive_read_open_memory(a.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
    // libarchive may have no message to give, and building a std::string from a null pointer is
    // undefined, hence the fallback words here and below.
    return std::unexpected(std::string(archive_error_string(a.get()) ? archive_error_string(a.get()) : "not gzip"));
  }
  // The raw format also accepts bytes that are not compressed at all. Without this check a plain
  // JSON file would pass as if it had been unpacked.
  if (archive_filter_code(a.get(), 0) != ARCHIVE_FILTER_GZIP) return std::unexpected(std::string("not a gzip stream"));
  archive_entry* entry = nullptr;
  // Reading a header is required before the data. An end of file also counts as failure here,
  // which covers a stream with nothing in it.
  if (archive_read_next_header(a.get(), &entry) != ARCHIVE_OK) {
    return std::unexpected(std::string(archive_error_string(a.get()) ? archive_error_string(a.get()) : "empty stream"));
  }
  std::string out;
  char buffer[65536];
  while (true) {
    // Zero is the end of the data and a retry code asks for the same call again. Any other
    // negative result discards what was unpacked so far, so a damaged file never yields its first
    // half.
    const la_ssize_t n = archive_read_data(a.get(), buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (n == ARCHIVE_RETRY) continue;
      return std::unexpected(std::string(archive_error_string(a.get()) ? archive_error_string(a.get()) : "damaged"));
    }
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

// Adapts the signed code points that trim_code_points passes on to the char32_t that the white
// space test takes.
bool white(std::int32_t c) { return util_io::is_white_space(static_cast<char32_t>(c)); }

// JSON null gives a missing value, whereas a value of another type than text is an error.
json::Result<std::optional<std::string>> optional_text(const json::Value& v) {
  if (v.is_null()) return std::optional<std::string>();
  auto text = json::get_string(v);
  if (!text) return std::unexpected(text.error());
  return std::optional<std::string>(std::move(*text));
}

// A sense may be an object or an array in the fixed order pos, definition, synonyms, antonyms. For
// example, ["noun", null, ["big"]] gives a part of speech, no definition, one synonym and no
// antonyms. The lambdas write into the local sense, and both forms share them.
json::Result<ThesaurusSense> read_sense(const json::Value& v) {
  ThesaurusSense sense;
  auto pos = [&](const json::Value& x) { return json::assign(sense.pos, optional_text(x)); };
  auto definition = [&](const json::Value& x) { return json::assign(sense.definition, optional_text(x)); };
  auto synonyms = [&](const json::Value& x) { return json::assign(sense.synonyms, json::get_string_list(x)); };
  auto antonyms = [&](const json::Value& x) { return json::assign(sense.antonyms, json::get_string_list(x)); };
  if (v.is_array()) {
    const auto& items = v.items();
    if (items.size() > 4) return std::unexpected(json::invalid_value(v, "struct JsonlSense with 4 elements"));
    json::Status s;
    // Each size test guards the index beside it, so a short array simply leaves the later fields
    // empty.
    if (items.size() > 0 && !(s = pos(items[0]))) return std::unexpected(s.error());
    if (items.size() > 1 && !(s = definition(items[1]))) return std::unexpected(s.error());
    if (items.size() > 2 && !(s = synonyms(items[2]))) return std::unexpected(s.error());
    if (items.size() > 3 && !(s = antonyms(items[3]))) return std::unexpected(s.error());
    return sense;
  }
  auto read = json::read_object(v, "struct JsonlSense",
                                {json::optional("pos", pos), json::optional("definition", definition),
                                 json::optional("synonyms", synonyms), json::optional("antonyms", antonyms)});
  if (!read) return std::unexpected(read.error());
  return sense;
}

// Takes the same two forms as read_sense, but the word is required: an empty array is refused,
// while ["big"] is a headword without senses.
json::Result<JsonlEntry> read_entry(const json::Value& v) {
  JsonlEntry entry;
  auto word = [&](const json::Value& x) { return json::assign(entry.word, json::get_string(x)); };
  auto senses = [&](const json::Value& x) { return json::assign(entry.senses, json::get_list(x, read_sense)); };
  if (v.is_array()) {
    const auto& items = v.items();
    if (items.empty() || items.size() > 2) return std::unexpected(json::invalid_value(v, "struct JsonlEntry with 2 elements"));
    if (auto s = word(items[0]); !s) return std::unexpected(s.error());
    if (items.size() > 1) {
      if (auto s = senses(items[1]); !s) return std::unexpected(s.error());
    }
    return entry;
  }
  auto read = json::read_object(v, "struct JsonlEntry", {json::required("word", word), json::optional("senses", senses)});
  if (!read) return std::unexpected(read.error());
  return entry;
}

}  // namespace

// All or nothing: the first bad line ends the reading with an error, and the entries read before
// it are dropped.
std::expected<std::vector<JsonlEntry>, ThesaurusError> read_thesaurus_jsonl(std::string_view gzip_bytes) {
  auto text = gunzip(gzip_bytes);
  if (!text) return std::unexpected(ThesaurusError{fmt::format("I/O error: {}", text.error())});
  // Checked once for the whole text, so the splitting and trimming below can rely on complete
  // characters.
  if (!util_io::is_valid_utf8(*text)) {
    return std::unexpected(ThesaurusError{"I/O error: stream did not contain valid UTF-8"});
  }
  std::vector<JsonlEntry> entries;
  // A view into the unpacked text, moved forward line by line, so text must stay alive and
  // unchanged during the loop.
  std::string_view rest = *text;
  std::size_t number = 0;
  while (!rest.empty()) {
    // Counted before blank lines are skipped, so the number in an error is the real line of the
    // file: with an empty second line, a bad third line is still reported as 3.
    ++number;
    // Without a final line break find gives npos; substr then takes all that is left and rest
    // becomes empty, which ends the loop after this last line.
    const auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = util_io::trim_code_points(line, white);
    if (line.empty()) continue;
    auto value = json::parse(line);
    if (!value) {
      return std::unexpected(ThesaurusError{fmt::format("JSON parse error on line {}: {}", number, value.error().message())});
    }
    auto entry = read_entry(*value);
    if (!entry) {
      return std::unexpected(ThesaurusError{fmt::format("JSON parse error on line {}: {}", number, entry.error().message())});
    }
    entries.push_back(std::move(*entry));
  }
  return entries;
}

}  // namespace velmora::thesaurus

// Document files: Markdown with a YAML front matter block. The DocumentMeta record, the exact
// file text (serialize_document), reading, and writing with optimistic concurrency on the
// content hash and revision stamping. Every text of a project passes through here.
// The only state is the writers' memory of the vectors of the last versions they wrote (by
// content hash, behind its own lock); two writers of one path must be serialised by their
// callers. A write checked against an expected hash replaces the version it checked
// through util_io::write_atomic_over, so an outside edit landing between the check and the
// replacement is never replaced.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "velmora/document-io/yaml_value.hpp"
#include "velmora/util-io/atomic_write.hpp"
#include "velmora/util-io/revision_vector.hpp"

namespace velmora::document_io {

using util_io::RevisionVector;

inline constexpr std::string_view kDocumentLogTarget = "document_io::document";

// The front-matter fields a writer edits, in the order they are written (after "id" and
// "rev"). Also the shared part of the records that carry a document's metadata to and from
// the editor.
struct DocumentFields {
  std::string title;
  std::optional<std::string> synopsis;
  std::optional<std::string> language;
  std::optional<std::string> label;
  std::optional<std::string> status;
  std::optional<std::string> notes;
  std::vector<std::string> keywords;
  std::optional<std::uint32_t> target;
  std::optional<std::string> deadline;

  bool operator==(const DocumentFields&) const = default;
};

// An extra entry as the file it was read from wrote it.
struct ExtraEntrySource {
  std::string key_tag;  // the key's own tag ("!k key: …"), empty when it has none
  // The comment lines above the entry (since the entry before it), each ending in a line break.
  std::string comments;
  // The entry's own lines: its key and value, with the comments in and after them. Empty when
  // they cannot stand alone (a front matter in flow style or indented).
  std::string text;
  // The comments within `text` (or within the entry when it has none), each as a line "# …";
  // written above the entry when its own lines are not written.
  std::string inner_comments;
  // `text` ends in a block text ("|" or ">"), which an indented line after it would continue.
  bool ends_in_block_text = false;

  bool operator==(const ExtraEntrySource&) const = default;
};

// The writer's comment lines around the known keys and after the last entry, each ending in a
// line break. A known key's are those above it and, as lines "# …", those on and inside its
// own lines (a known key is always written in its own form).
struct FrontMatterComments {
  std::map<std::string, std::string, std::less<>> above_known;  // by known key
  std::string trailing;  // after the last entry

  bool empty() const { return above_known.empty() && trailing.empty(); }
  bool operator==(const FrontMatterComments&) const = default;
};

// The front matter: "id", "rev", the fields, then the rest.
struct DocumentMeta : DocumentFields {
  std::string id;
  RevisionVector rev;
  // Every other top-level key, ordered by the keys' bytes.
  std::map<std::string, YamlValue> extra;
  // How the extra entries were written where they were read, by key. A save writes an entry's
  // lines again while they still read as its key and value, so what nobody changed keeps the
  // writer's own text (quoting, number forms, comments); a changed entry keeps its key's tag.
  // Not part of the meta's value: metas that differ only here compare equal.
  std::map<std::string, ExtraEntrySource> extra_source;
  // The comments that belong to no extra entry. A save writes every comment again above the
  // entry it was read with (those after the last entry at the end); a key that is not written
  // takes its comments with it. Not part of the meta's value either.
  FrontMatterComments comments;

  bool operator==(const DocumentMeta& other) const {
    return static_cast<const DocumentFields&>(*this) == other && id == other.id && rev == other.rev &&
           extra == other.extra;
  }
};

struct Document {
  DocumentMeta meta;
  std::string body;
  std::string content_hash;  // of the bytes as they were read

  bool operator==(const Document&) const = default;
};

struct DocumentError {
  enum class Kind {
    Io,           // reading failed
    Write,        // the atomic write failed
    Conflict,     // the file's hash is not the one the caller based its edit on
    Yaml,         // the front matter does not parse
    InvalidUtf8,  // the file's bytes are not UTF-8 text; it is never overwritten
    Unreadable,   // the front matter to write would not read back (a limit of the reader); nothing written
  };

  Kind kind = Kind::Io;
  std::filesystem::path path;   // the file concerned, when known
  std::error_code io_error;     // Io
  util_io::AtomicWriteError write_error;  // Write
  std::string expected_hash;    // Conflict
  std::string actual_hash;      // Conflict
  std::string yaml_message;     // Yaml, Unreadable: the reader's fault

  static DocumentError io(std::filesystem::path path, std::error_code error);
  static DocumentError write(util_io::AtomicWriteError error);
  static DocumentError conflict(std::string expected, std::string actual);
  static DocumentError yaml(std::string message);
  static DocumentError invalid_utf8(std::filesystem::path path);
  static DocumentError unreadable(std::filesystem::path path, std::string message);

  // "I/O error: {}", "Write error: {}", "Write conflict: expected hash {}, got {}",
  // "YAML parse error: {}", "Document is not valid UTF-8: {path}",
  // "Front matter would not read back, not written: {}" (e.g. "nesting deeper than 256 levels
  // at line 260 column 3", "front matter expands to more than 100000 values at …").
  std::string message() const;
};

// Every CR LF becomes LF, then every remaining CR becomes LF.
std::string normalize_line_endings(std::string_view text);

// The complete file text.
std::string serialize_document(const DocumentMeta& meta, std::string_view body);

// The bytes of a document file as a Document. Bytes that are not UTF-8 fail with InvalidUtf8
// naming `source` (reading them as an empty text would let the next save destroy them).
std::expected<Document, DocumentError> parse_document_text(std::string_view bytes,
                                                           const std::filesystem::path& source = {});

std::expected<Document, DocumentError> read_document(const std::filesystem::path& path);

// Refuses (Unreadable, naming `path`) a document text whose front matter the reader would
// refuse, so that a write answered with a hash always reads back. Every writer of documents
// checks with it before writing.
std::expected<void, DocumentError> check_reads_back(const std::filesystem::path& path, std::string_view text);

// Writes meta and body, with the file's own vector stamped once by this installation (the
// meta's `rev` is ignored). A text the reader would refuse is not written (Unreadable). An
// empty `expected_hash` skips the conflict check (and the write is a plain write_atomic).
// Unchanged content is not written. An outside version that took the file's place after the
// check stays there and answers Conflict; one that could not be put back is given the name
// "<stem> (conflicted copy).md" beside the document (numbered when taken). Answers the content
// hash of the file as it now stands.
std::expected<std::string, DocumentError> write_document(const std::filesystem::path& path,
                                                         const DocumentMeta& meta,
                                                         std::string_view body,
                                                         std::string_view expected_hash);

// As write_document, but writes `rev` unchanged and always writes.
std::expected<std::string, DocumentError> write_document_with_vector(
    const std::filesystem::path& path, const DocumentMeta& meta, std::string_view body,
    const RevisionVector& rev, std::string_view expected_hash);

// A new file holding only the id (a new ULID when `id` is empty) and the title; an existing
// UTF-8 file at `path` is replaced.
std::expected<Document, DocumentError> new_document(const std::filesystem::path& path,
                                                    std::string_view title, std::string_view id);

// The content hash of the document serialised without its vector: versions that differ only in
// their vectors compare equal.
std::string content_hash_without_rev(const DocumentMeta& meta, std::string_view body);

}  // namespace velmora::document_io

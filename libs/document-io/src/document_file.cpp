/*
 * Loads documents and saves them whole, using a content hash to name the version a caller last
 * saw. A save over an existing file reads it, compares hashes, refuses bytes that are not UTF-8,
 * serialises the new text and hands it to one shared writer, which checks that the text reads back
 * before it replaces anything. The hash a save returns is what the caller passes as the expected
 * one next time. Both save functions record the revision vector they wrote in a process-wide
 * cache, which spares the next save a parse. Creating a document takes a shorter path, without
 * hash check or cache.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include "velmora/document-io/document.hpp"
#include "velmora/document-revision/installation_identity.hpp"
#include "velmora/document-revision/revision.hpp"
#include "velmora/util-io/atomic_write.hpp"
#include "velmora/util-io/content_hash.hpp"
#include "velmora/util-io/log.hpp"
#include "velmora/util-io/rename_no_replace.hpp"
#include "velmora/util-io/ulid.hpp"
#include "velmora/util-io/utf8.hpp"
#include "yaml_reader.hpp"

namespace velmora::document_io {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

void log(util_io::LogLevel level, std::string_view message, Fields fields) {
  util_io::log_record(util_io::LogRecord{level, std::string(kDocumentLogTarget),
                                         std::string(message), std::move(fields)});
}

// Reads errno, so it must be called straight after the failing call, before another one can
// overwrite it.
std::error_code last_error() { return {errno, std::system_category()}; }

// The vectors of the versions last written here, by content hash, so that a save over a version
// this process wrote (every save of the editor but the first) takes the vector it wrote instead
// of parsing the front matter again. Equal hashes are equal bytes: the answer is the one the
// parse would give.
class WrittenVectors {
 public:
  // Answers a copy, because the lock ends with the call and another thread's save may then drop
  // the entry.
  std::optional<RevisionVector> find(std::string_view hash) {
    std::lock_guard lock(mutex_);
    for (const auto& [written, rev] : entries_) {
      if (written == hash) return rev;
    }
    return std::nullopt;
  }
  // Erasing first keeps one entry per hash and moves a rewritten version to the back. Entries
  // leave in the order they were written: the 65th distinct hash pushes out the first. Lookups do
  // not change that order.
  void remember(const std::string& hash, const RevisionVector& rev) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const auto& entry) { return entry.first == hash; });
    entries_.emplace_back(hash, rev);
    if (entries_.size() > kCapacity) entries_.pop_front();
  }

 private:
  static constexpr std::size_t kCapacity = 64;  // documents saved in turn
  std::mutex mutex_;
  std::deque<std::pair<std::string, RevisionVector>> entries_;
};

// A function-local static is built once on first use, even when several threads arrive together;
// its own mutex guards it afterwards.
WrittenVectors& written_vectors() {
  static WrittenVectors vectors;
  return vectors;
}

// When the open fails the count stays 0; when a read fails it says how much had arrived, for the
// log.
struct ReadFailure {
  std::error_code error;
  std::size_t bytes_read = 0;
};

std::expected<std::string, ReadFailure> read_bytes(const std::filesystem::path& path) {
  int fd = -1;
  // A signal can interrupt the open before it does anything, so EINTR means try again.
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(ReadFailure{last_error()});
  std::string bytes;
  struct stat st {};
  // The size is just a hint that saves reallocations. The loop below reads until end of file, so a
  // file that grows meanwhile or reports size 0 is still read in full.
  if (::fstat(fd, &st) == 0 && st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      // The error is captured before the close, which may set errno itself.
      ReadFailure failure{last_error(), bytes.size()};
      ::close(fd);
      return std::unexpected(failure);
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

// Follows symbolic links, so a link whose target is missing counts as no file.
bool path_exists(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// A file that holds no UTF-8 text is the writer's bytes in a form this system cannot show; no
// write may replace it.
std::expected<void, DocumentError> refuse_non_text(const std::filesystem::path& path,
                                                   std::string_view existing,
                                                   std::string_view operation) {
  if (util_io::is_valid_utf8(existing)) return {};
  log(util_io::LogLevel::warn, std::string(operation) + " refused (not UTF-8)",
      {{"path", path.string()}, {"bytes", std::to_string(existing.size())}});
  return std::unexpected(DocumentError::invalid_utf8(path));
}

// Gives a version that came out of the document file a visible conflict-copy name beside it,
// "<stem> (conflicted copy).md", numbered when taken.
void keep_aside_visibly(const std::filesystem::path& document, const std::filesystem::path& aside) {
  // For "ch1.md" the names tried are "ch1 (conflicted copy).md", then "ch1 (conflicted copy
  // 2).md", and so on up to 1000.
  const std::string stem = document.stem().string();
  std::error_code ec;
  for (int n = 1; n <= 1000; ++n) {
    const std::string name = n == 1 ? stem + " (conflicted copy).md"
                                    : stem + " (conflicted copy " + std::to_string(n) + ").md";
    const std::filesystem::path copy = document.parent_path() / name;
    // The rename itself finds out whether the name is taken. A separate check beforehand would
    // leave a gap in which another process could create the file.
    ec = util_io::rename_no_replace(aside, copy);
    if (!ec) {
      log(util_io::LogLevel::warn, "outside version kept", {{"path", document.string()}, {"copy", copy.string()}});
      return;
    }
    // A taken name is the one failure that another number can cure; other errors end the search.
    if (ec != std::errc::file_exists) break;
  }
  // The outside version then stays under its aside name, and this record is what tells where it
  // is.
  log(util_io::LogLevel::error, "outside version left aside",
      {{"path", document.string()}, {"aside", aside.string()}, {"error", ec.message()}});
}

DocumentError conflict(const std::filesystem::path& path, std::string_view operation,
                       std::string_view expected, const std::string& actual) {
  log(util_io::LogLevel::warn, std::string(operation) + " conflict",
      {{"path", path.string()}, {"expected", std::string(expected)}, {"actual", actual}});
  return DocumentError::conflict(std::string(expected), actual);
}

// Writes `text` over the file. With `seen_hash` (the hash of the version the caller read and
// checked) the replacement is the checked exchange: an outside version that took the file's
// place meanwhile stays and answers the conflict it is (kept under a conflict-copy name when it
// could not be put back).
std::expected<std::string, DocumentError> write_text(const std::filesystem::path& path,
                                                     const std::string& text,
                                                     std::string_view operation,
                                                     std::optional<std::string_view> seen_hash = std::nullopt,
                                                     std::string_view expected_hash = {}) {
  // Comes before any disk access, so a refused text leaves the existing file as it was.
  if (auto readable = check_reads_back(path, text); !readable) return std::unexpected(std::move(readable.error()));
  const std::string hash = util_io::content_hash(text);
  if (!seen_hash) {
    if (auto written = util_io::write_atomic(path, text); !written) {
      return std::unexpected(DocumentError::write(written.error()));
    }
  } else {
    // The hash lets the replacement notice a version that arrived after the caller's read, which
    // the earlier comparison could not see.
    auto written = util_io::write_atomic_over(path, text, *seen_hash);
    if (!written) return std::unexpected(DocumentError::write(written.error()));
    switch (written->kind) {
      case util_io::GuardedReplace::Kind::replaced:
        break;
      case util_io::GuardedReplace::Kind::kept_aside:
        keep_aside_visibly(path, written->aside);
        // Keeping the outside version does not make the save succeed: the caller gets the same
        // conflict as for a changed file, with the hash now current.
        [[fallthrough]];
      case util_io::GuardedReplace::Kind::changed:
        return std::unexpected(conflict(path, operation, expected_hash, written->current_hash));
    }
  }
  log(util_io::LogLevel::info, std::string(operation) + " ok",
      {{"path", path.string()}, {"bytes", std::to_string(text.size())}, {"hash", hash}});
  return hash;
}

// The version a checked exchange replaces: the one read and checked against the caller's
// expected hash. Without an expected hash (or a file) the write is plain.
std::optional<std::string_view> checked(const std::optional<std::string>& existing,
                                        const std::string& existing_hash, std::string_view expected_hash) {
  if (!existing || expected_hash.empty()) return std::nullopt;
  // The view points into the caller's string, which must outlive the write; both save functions
  // hold it in a local.
  return std::string_view(existing_hash);
}

}  // namespace

// A text without front matter passes, since there is nothing in it for the YAML reader to reject.
std::expected<void, DocumentError> check_reads_back(const std::filesystem::path& path, std::string_view text) {
  if (auto fault = detail::unreadable_front_matter(text)) {
    log(util_io::LogLevel::warn, "document write refused (would not read back)",
        {{"path", path.string()}, {"error", *fault}});
    return std::unexpected(DocumentError::unreadable(path, std::move(*fault)));
  }
  return {};
}

std::expected<Document, DocumentError> read_document(const std::filesystem::path& path) {
  auto bytes = read_bytes(path);
  if (!bytes) {
    auto error = DocumentError::io(path, bytes.error().error);
    log(util_io::LogLevel::warn, "read_document error",
        {{"path", path.string()},
         {"bytes", std::to_string(bytes.error().bytes_read)},
         {"error", error.message()}});
    return std::unexpected(std::move(error));
  }
  // A document without an id gets a fresh ULID from the parse. Nothing is written back here, so
  // reading such a file twice gives two different ids until it is saved.
  auto doc = parse_document_text(*bytes, path);
  if (!doc) {
    log(util_io::LogLevel::warn, "read_document error",
        {{"path", path.string()},
         {"bytes", std::to_string(bytes->size())},
         {"error", doc.error().message()}});
    return doc;
  }
  log(util_io::LogLevel::debug, "read_document ok",
      {{"path", path.string()},
       {"bytes", std::to_string(bytes->size())},
       {"hash", doc->content_hash}});
  return doc;
}

// The caller's `meta.rev` is ignored: the vector continues from the file on disk, or starts empty
// when there is no file.
std::expected<std::string, DocumentError> write_document(const std::filesystem::path& path,
                                                         const DocumentMeta& meta,
                                                         std::string_view body,
                                                         std::string_view expected_hash) {
  std::optional<std::string> existing;
  std::string existing_hash;
  RevisionVector vector;
  // Existence is tested apart from the read, so that a file which is there but cannot be read ends
  // in an I/O error instead of being replaced.
  if (path_exists(path)) {
    auto bytes = read_bytes(path);
    if (!bytes) return std::unexpected(DocumentError::io(path, bytes.error().error));
    existing = std::move(*bytes);
    existing_hash = util_io::content_hash(*existing);
    // An empty expected hash means the caller asks for no check. This comparison comes before the
    // UTF-8 test, so a file that changed into non-text is reported as a conflict.
    if (!expected_hash.empty() && expected_hash != existing_hash) {
      return std::unexpected(conflict(path, "write_document", expected_hash, existing_hash));
    }
    if (auto ok = refuse_non_text(path, *existing, "write_document"); !ok) {
      return std::unexpected(ok.error());
    }
    // A front matter that does not parse starts a new vector.
    if (auto known = written_vectors().find(existing_hash)) {
      vector = std::move(*known);
    } else if (auto doc = parse_document_text(*existing, path)) {
      vector = std::move(doc->meta.rev);
    }
  }

  DocumentMeta copy = meta;
  copy.rev = vector;
  if (existing) {
    // Serialises with the vector the file already has. Comparing after the stamp would let the
    // stamp alone make unchanged content look new, and every save would rewrite the file.
    const std::string unchanged = serialize_document(copy, body);
    if (unchanged == *existing) {
      log(util_io::LogLevel::debug, "write_document skipped (identical content)",
          {{"path", path.string()}, {"hash", existing_hash}});
      return existing_hash;
    }
  }
  // Past this point the content does differ, so the vector is stamped for this installation and
  // the text is serialised again with it.
  copy.rev = document_revision::stamp_revision(vector, document_revision::installer_id());
  auto written = write_text(path, serialize_document(copy, body), "write_document",
                            checked(existing, existing_hash, expected_hash), expected_hash);
  // Remembered after success, under the hash of the text that carries this vector. The next save
  // finds that hash on disk and skips the parse.
  if (written) written_vectors().remember(*written, copy.rev);
  return written;
}

// Writes the vector exactly as given, without reading the old one or stamping. There is also no
// shortcut for identical content: the file is written even when nothing changed.
std::expected<std::string, DocumentError> write_document_with_vector(
    const std::filesystem::path& path, const DocumentMeta& meta, std::string_view body,
    const RevisionVector& rev, std::string_view expected_hash) {
  // A file that cannot be read is not an error here: the write replaces it.
  std::optional<std::string> existing;
  std::string existing_hash;
  // When the read fails `existing` stays empty, so the write below is the plain one without a
  // checked exchange.
  if (auto bytes = read_bytes(path)) {
    existing = std::move(*bytes);
    existing_hash = util_io::content_hash(*existing);
    if (!expected_hash.empty() && expected_hash != existing_hash) {
      return std::unexpected(conflict(path, "write_document_with_vector", expected_hash, existing_hash));
    }
    if (auto ok = refuse_non_text(path, *existing, "write_document_with_vector"); !ok) {
      return std::unexpected(ok.error());
    }
  }
  DocumentMeta copy = meta;
  copy.rev = rev;
  auto written = write_text(path, serialize_document(copy, body), "write_document_with_vector",
                            checked(existing, existing_hash, expected_hash), expected_hash);
  if (written) written_vectors().remember(*written, rev);
  return written;
}

// Replaces a readable text file already at the path; existing bytes that are not UTF-8 stop it. A
// failed read, as for a path with no file, lets it go on.
std::expected<Document, DocumentError> new_document(const std::filesystem::path& path,
                                                    std::string_view title, std::string_view id) {
  if (auto existing = read_bytes(path)) {
    if (auto ok = refuse_non_text(path, *existing, "new_document"); !ok) {
      return std::unexpected(ok.error());
    }
  }
  Document doc;
  doc.meta.id = id.empty() ? util_io::new_ulid() : std::string(id);
  doc.meta.title = std::string(title);
  // The vector is still the default one here, as creation does not stamp; the first changed save
  // through write_document does.
  const std::string text = serialize_document(doc.meta, "");
  if (auto written = util_io::write_atomic(path, text); !written) {
    return std::unexpected(DocumentError::write(written.error()));
  }
  // Hashes the same text that was written, so the caller can pass it as the expected hash of the
  // first save.
  doc.content_hash = util_io::content_hash(text);
  log(util_io::LogLevel::info, "new_document created",
      {{"path", path.string()}, {"id", doc.meta.id}, {"bytes", std::to_string(text.size())}});
  return doc;
}

}  // namespace velmora::document_io

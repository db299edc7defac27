/*
 * Saves a document only if the file is still the version the caller last saw. write and
 * write_with_vector read the file, compare its hash with the expected one, refuse a file that is
 * not UTF-8, and pass the new text to replace. write carries the revision vector on from the file
 * and stamps it, whereas write_with_vector takes the vector it is given. An empty expected hash
 * turns the version check off. On success both answer the hash of the file's content.
 */
#include "document_file_write.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <optional>
#include <system_error>

#include "velmora/command-api/document_ops.hpp"
#include "velmora/document-revision/installation_identity.hpp"
#include "velmora/document-revision/revision.hpp"
#include "velmora/util-io/atomic_write.hpp"
#include "velmora/util-io/content_hash.hpp"
#include "velmora/util-io/file_read.hpp"
#include "velmora/util-io/log.hpp"
#include "velmora/util-io/rename_no_replace.hpp"
#include "velmora/util-io/utf8.hpp"

namespace velmora::command_api::document_file {

namespace dio = document_io;
namespace fs = std::filesystem;

namespace {

// One version of the file, read in a single pass. The hash belongs to exactly these bytes, so the
// version check, the parse and the comparison in write all speak of the same version.
struct Existing {
  std::string bytes;
  std::string hash;
};

// Follows symbolic links, and any failure of stat counts as absent, so a link whose target is gone
// is treated as a new file.
bool path_exists(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Gives a version that came out of the document file a visible conflict-copy name beside it.
void keep_aside_visibly(const fs::path& document, const fs::path& aside) {
  const std::string stem = document.stem().string();
  std::error_code ec;
  // For "Scene.md" the names tried are "Scene (conflicted copy).md", then "Scene (conflicted copy
  // 2).md" and so on up to 1000. The rename refuses a taken name instead of overwriting it, so
  // there is no gap between testing and taking a name.
  for (int n = 1; n <= 1000; ++n) {
    const std::string name = n == 1 ? fmt::format("{} (conflicted copy).md", stem)
                                    : fmt::format("{} (conflicted copy {}).md", stem, n);
    const fs::path copy = document.parent_path() / name;
    ec = util_io::rename_no_replace(aside, copy);
    if (!ec) {
      util_io::log_warn(kDocumentOpsLogTarget, "outside version of {} kept as {}", document.string(), copy.string());
      return;
    }
    // Only a taken name is worth another try. Any other failure would come back for the next
    // number too, so the version stays where it is and its place is logged.
    if (ec != std::errc::file_exists) break;
  }
  util_io::log_error(kDocumentOpsLogTarget, "outside version of {} left at {}: {}", document.string(),
                     aside.string(), ec.message());
}

// Replacing such a file would destroy content the editor could not have shown, so the write is
// refused even when the hash matches.
std::expected<void, dio::DocumentError> refuse_non_text(const fs::path& path, const Existing& existing) {
  if (util_io::is_valid_utf8(existing.bytes)) return {};
  util_io::log_warn(kDocumentOpsLogTarget, "write refused, {} is not UTF-8 ({} bytes)", path.string(),
                    existing.bytes.size());
  return std::unexpected(dio::DocumentError::invalid_utf8(path));
}

dio::DocumentError conflict(const fs::path& path, std::string_view expected, const std::string& actual) {
  util_io::log_warn(kDocumentOpsLogTarget, "write conflict on {}: expected {}, found {}", path.string(), expected,
                    actual);
  return dio::DocumentError::conflict(std::string(expected), actual);
}

// Writes `text` over the file; a version other than `existing` found there is a conflict.
std::expected<std::string, dio::DocumentError> replace(const fs::path& path, const std::string& text,
                                                       const std::optional<Existing>& existing,
                                                       std::string_view expected_hash) {
  // A save answered with a hash must read back: what the reader refuses is never written.
  if (auto readable = dio::check_reads_back(path, text); !readable) return std::unexpected(std::move(readable.error()));
  const std::string hash = util_io::content_hash(text);
  // With no earlier version, or no expected hash, there is nothing to guard and the file is simply
  // replaced.
  if (!existing || expected_hash.empty()) {
    if (auto written = util_io::write_atomic(path, text); !written) {
      return std::unexpected(dio::DocumentError::write(written.error()));
    }
  } else {
    // The caller has already matched the expected hash with existing->hash. Passing it on lets the
    // replacement itself notice an edit made since that read.
    auto written = util_io::write_atomic_over(path, text, existing->hash);
    if (!written) return std::unexpected(dio::DocumentError::write(written.error()));
    switch (written->kind) {
      case util_io::GuardedReplace::Kind::replaced:
        break;
      // The version taken out of the file is named first, and then the save is answered as a
      // conflict just as for a plain change.
      case util_io::GuardedReplace::Kind::kept_aside:
        keep_aside_visibly(path, written->aside);
        [[fallthrough]];
      case util_io::GuardedReplace::Kind::changed:
        return std::unexpected(conflict(path, expected_hash, written->current_hash));
    }
  }
  util_io::log_debug(kDocumentOpsLogTarget, "document written: {} ({} bytes, {})", path.string(), text.size(), hash);
  return hash;
}

// A read failure is left to the caller to judge: write reports it, while write_with_vector goes on
// as if there were no file.
std::expected<Existing, std::error_code> read_existing(const fs::path& path) {
  auto bytes = util_io::read_file_bytes(path);
  if (!bytes) return std::unexpected(bytes.error());
  std::string hash = util_io::content_hash(*bytes);
  return Existing{std::move(*bytes), std::move(hash)};
}

}  // namespace

std::expected<std::string, dio::DocumentError> write(const fs::path& path, const dio::DocumentMeta& meta,
                                                     std::string_view body, std::string_view expected_hash) {
  std::optional<Existing> existing;
  dio::RevisionVector vector;
  if (path_exists(path)) {
    auto read = read_existing(path);
    if (!read) return std::unexpected(dio::DocumentError::io(path, read.error()));
    existing = std::move(*read);
    if (!expected_hash.empty() && expected_hash != existing->hash) {
      // Checked before the UTF-8 test, so a changed file is reported as a conflict whatever its
      // content.
      return std::unexpected(conflict(path, expected_hash, existing->hash));
    }
    if (auto ok = refuse_non_text(path, *existing); !ok) return std::unexpected(ok.error());
    // A front matter that does not parse starts a new vector.
    if (auto doc = dio::parse_document_text(existing->bytes, path)) vector = std::move(doc->meta.rev);
  }

  dio::DocumentMeta copy = meta;
  copy.rev = vector;
  // Compared with the file's old vector still in place. Stamping first would make every save
  // differ, so saving unchanged text would raise the revision and rewrite the file. Equal bytes
  // answer the existing hash without writing.
  if (existing && dio::serialize_document(copy, body) == existing->bytes) return existing->hash;
  copy.rev = document_revision::stamp_revision(vector, document_revision::installer_id());
  // Serialised again because the stamp has changed the front matter since the comparison.
  return replace(path, dio::serialize_document(copy, body), existing, expected_hash);
}

std::expected<std::string, dio::DocumentError> write_with_vector(const fs::path& path, const dio::DocumentMeta& meta,
                                                                 std::string_view body,
                                                                 const dio::RevisionVector& rev,
                                                                 std::string_view expected_hash) {
  // A file that cannot be read is not an error here: the write replaces it.
  std::optional<Existing> existing;
  if (auto read = read_existing(path)) {
    existing = std::move(*read);
    if (!expected_hash.empty() && expected_hash != existing->hash) {
      return std::unexpected(conflict(path, expected_hash, existing->hash));
    }
    if (auto ok = refuse_non_text(path, *existing); !ok) return std::unexpected(ok.error());
  }
  dio::DocumentMeta copy = meta;
  // The vector is stored as given, with no stamp and no skip for unchanged content, so the file is
  // written even when the bytes are equal.
  copy.rev = rev;
  return replace(path, dio::serialize_document(copy, body), existing, expected_hash);
}

}  // namespace velmora::command_api::document_file

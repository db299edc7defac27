/*
 * Installs one catalogue dictionary below the data folder. download_dictionary receives the affix
 * file and the word file as ".part" files, checks each against its pinned digest, renames both
 * into place and writes "meta.json" last, sending its progress to the sink under an event name
 * made from the code. A failure is returned to the caller and not sent as an error status.
 * InstallClaim stands beside this: a process-wide set of folders being installed, which
 * download_dictionary does not consult itself, so a claim has to be taken around the call.
 */
#include "velmora/spelling/dictionary_download.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <system_error>

#include "velmora/language-pack/part_download.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::spelling {

namespace fs = std::filesystem;
namespace lp = language_pack;
namespace sj = util_io::json;

namespace {

constexpr std::string_view kLogTarget = "spelling::download";

std::string_view kind_text(DictionaryStatus::Kind kind) {
  switch (kind) {
    case DictionaryStatus::Kind::not_installed:
      return "notInstalled";
    case DictionaryStatus::Kind::downloading:
      return "downloading";
    case DictionaryStatus::Kind::verifying:
      return "verifying";
    case DictionaryStatus::Kind::installed:
      return "installed";
    case DictionaryStatus::Kind::error:
      return "error";
  }
  // Reached only by a value outside the enumerators; the switch has no default.
  return "error";
}

// Only the http kind becomes a failed download; the other kinds are reported as I/O errors, with
// the detail text kept.
SpellcheckError from_pack_error(const lp::PackError& error) {
  if (error.kind == lp::PackError::Kind::http) return SpellcheckError::download_failed(error.detail);
  return SpellcheckError::io(error.detail);
}

void emit(const lp::StatusSink& sink, std::string_view event, DictionaryStatus status) {
  write_dictionary_status(sink, event, status);
}

// A plain create-and-write: the marker is written last, after both files are in place.
std::expected<void, SpellcheckError> write_marker(const fs::path& path, const std::string& text) {
  // O_TRUNC empties an earlier marker before the new text goes in. O_NOFOLLOW makes the open fail
  // when the marker's own name is a symbolic link, so the write cannot land on the link's target.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(SpellcheckError::io(lp::os_text(errno)));
  std::string_view rest = text;
  while (!rest.empty()) {
    // One write may take only part of the text, so the loop drops what was accepted and goes on
    // with the rest; a call interrupted by a signal is tried again.
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first because close may change errno.
      const int code = errno;
      ::close(fd);
      return std::unexpected(SpellcheckError::io(lp::os_text(code)));
    }
    rest.remove_prefix(static_cast<size_t>(n));
  }
  // A write error can surface only at close, so its result counts as a failure too.
  if (::close(fd) != 0) return std::unexpected(SpellcheckError::io(lp::os_text(errno)));
  return {};
}

// Guards the set returned by claims(); hold it for each access.
std::mutex claims_mutex;
std::set<std::string>& claims() {
  static std::set<std::string> held;
  return held;
}

}  // namespace

// The byte counts go out only while downloading and the message only with an error. With 512 bytes
// received and an unknown size, the object holds kind "downloading", downloaded 512 and a null
// total.
sj::Value to_json(const DictionaryStatus& status) {
  std::vector<sj::Member> members;
  members.push_back({"kind", {}, sj::Value::string(std::string(kind_text(status.kind)))});
  if (status.kind == DictionaryStatus::Kind::downloading) {
    members.push_back({"downloaded", {}, sj::Value::u64(status.downloaded)});
    members.push_back({"total", {}, status.total ? sj::Value::u64(*status.total) : sj::Value::null()});
  } else if (status.kind == DictionaryStatus::Kind::error) {
    members.push_back({"message", {}, sj::Value::string(status.message)});
  }
  return sj::Value::object(std::move(members));
}

void write_dictionary_status(const lp::StatusSink& sink, std::string_view event, const DictionaryStatus& status) {
  sink(event, to_json(status));
}

std::string dictionary_event_name(std::string_view code) { return "dictionary_progress_" + std::string(code); }

// Trailing slashes of the base are dropped so that the joined path has just one: base "B//",
// folder "en" and file "en.aff" give "B/elastic/hunspell/master/dicts/en/en.aff".
std::string dictionary_file_url(const DictionarySource& source, std::string_view upstream_dir, std::string_view file) {
  std::string url = source.base;
  while (!url.empty() && url.back() == '/') url.pop_back();
  url += "/elastic/hunspell/master/dicts/";
  url += upstream_dir;
  url += "/";
  url += file;
  return url;
}

namespace {

// Receives one file into "<name>.part" and checks its digest; the verified .part stays for the
// caller to move into place. A mismatch removes it.
std::expected<fs::path, SpellcheckError> receive_verified(const lp::StatusSink& sink, std::string_view event,
                                                         const fs::path& folder, const std::string& url,
                                                         const std::string& file_name, const std::string& pinned_sha256,
                                                         const DictionarySource& source) {
  const fs::path part = folder / (file_name + ".part");
  util_io::log_info(kLogTarget, "[spellcheck] downloading {} from {}", file_name, url);
  lp::DownloadLimits limits{source.idle_timeout, kMaxDictionaryFileBytes, source.allow_file};
  // An error page (404, 500…) is a failed download, not a file whose digest is wrong.
  limits.fail_on_http_error = true;
  lp::PartProgress progress;
  // Sends a count of 0 with the total, if known, before the first chunk is reported.
  progress.on_head = [&](std::optional<std::uint64_t> total) {
    emit(sink, event, {DictionaryStatus::Kind::downloading, 0, total, {}});
  };
  // The counts belong to the current file, not to the pair, so they start again from 0 for the
  // word file.
  progress.on_chunk = [&](std::string_view, std::uint64_t received, std::optional<std::uint64_t> total) {
    emit(sink, event, {DictionaryStatus::Kind::downloading, received, total, {}});
  };
  auto digest = lp::download_to_part(url, limits, part, progress);
  if (!digest) return std::unexpected(from_pack_error(digest.error()));
  // An exact text comparison: the pinned digest must be written in the same form, letter case
  // included, as the one download_to_part returns.
  if (*digest != pinned_sha256) {
    std::error_code ignored;
    fs::remove(part, ignored);
    util_io::log_warn(kLogTarget, "[spellcheck] checksum mismatch for {}: expected {} got {}", file_name,
                      pinned_sha256, *digest);
    return std::unexpected(SpellcheckError::checksum_mismatch(pinned_sha256, *digest));
  }
  // Sent after the comparison has passed, so a mismatch ends with no verifying event.
  emit(sink, event, {DictionaryStatus::Kind::verifying, 0, std::nullopt, {}});
  return part;
}

std::expected<void, SpellcheckError> move_into_place(const fs::path& part, const fs::path& folder,
                                                     const std::string& file_name) {
  std::error_code ec;
  // The .part lies in the same folder as its target, so this is a rename within one directory,
  // which on POSIX replaces an existing file in one step.
  fs::rename(part, folder / file_name, ec);
  if (ec) return std::unexpected(SpellcheckError::io(ec.message()));
  util_io::log_info(kLogTarget, "[spellcheck] verified and installed {}", file_name);
  return {};
}

}  // namespace

std::expected<void, SpellcheckError> download_dictionary(const lp::StatusSink& sink, const fs::path& data_dir,
                                                         const CatalogEntry& entry, const DictionarySource& source) {
  // Its names make paths below the data folder: one that is not a plain name could leave it.
  if (!is_usable_catalog_entry(entry)) {
    return std::unexpected(SpellcheckError::catalog_parse("entry " + entry.code + " names a file outside its folder"));
  }
  const std::string event = dictionary_event_name(entry.code);
  const fs::path folder = data_dir / entry.code;
  std::error_code ec;
  // A folder that already exists is no error, so an update goes through the same path as a first
  // install.
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(SpellcheckError::io(ec.message()));
  auto aff = receive_verified(sink, event, folder, dictionary_file_url(source, entry.upstream_dir, entry.aff), entry.aff,
                              entry.aff_sha256, source);
  if (!aff) return std::unexpected(aff.error());
  // Both files are verified before either replaces the installed one: an update whose word file
  // fails keeps the old pair whole instead of a new affix file beside the old word file.
  auto dic = receive_verified(sink, event, folder, dictionary_file_url(source, entry.upstream_dir, entry.dic), entry.dic,
                              entry.dic_sha256, source);
  if (!dic) {
    std::error_code ignored;
    // The word file failed, so the verified affix .part has no further use and is removed; a
    // failure to remove it does not hide the first error.
    fs::remove(*aff, ignored);
    return std::unexpected(dic.error());
  }
  if (auto moved = move_into_place(*aff, folder, entry.aff); !moved) return moved;
  if (auto moved = move_into_place(*dic, folder, entry.dic); !moved) return moved;
  const InstalledMeta meta{entry.version, entry.aff, entry.dic, entry.aff_sha256, entry.dic_sha256};
  // dictionary_status and installed_languages count a folder as downloaded only when its marker
  // can be read, so a first install stays unlisted as a download until this succeeds.
  if (auto written = write_marker(folder / "meta.json", installed_meta_text(meta)); !written) return written;
  emit(sink, event, {DictionaryStatus::Kind::installed, 0, std::nullopt, {}});
  util_io::log_info(kLogTarget, "[spellcheck] installed {} v{}", entry.code, entry.version);
  return {};
}

// Gives nullopt at once, without waiting, when the folder is already claimed. The path is made
// absolute and normalised as text first, so "a/../b" and "b" are the same claim.
std::optional<InstallClaim> InstallClaim::take(const fs::path& folder) {
  std::string key = fs::absolute(folder).lexically_normal().string();
  std::lock_guard lock(claims_mutex);
  if (!claims().insert(key).second) return std::nullopt;
  return InstallClaim(std::move(key));
}

InstallClaim::~InstallClaim() {
  // take builds its optional from a temporary that is destroyed while claims_mutex is still held.
  // Its folder_ must be empty by then: this return keeps it from locking the mutex a second time
  // and from erasing the key just claimed.
  if (folder_.empty()) return;
  std::lock_guard lock(claims_mutex);
  claims().erase(folder_);
}

}  // namespace velmora::spelling

/*
 * Unpacks a gzip-compressed tar held in memory into a single folder, dropping the directories from
 * the entry names. unpack_flat reduces each path with last_component, opens a file of that name
 * and copies the data in blocks. The first failure ends the work with a text, and files written
 * before it stay in the folder.
 */
#include "velmora/language-pack/unpack.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include <fmt/format.h>

#include "velmora/language-pack/pack_error.hpp"

namespace velmora::language_pack {

namespace {

struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// libarchive may have no message recorded, and a null pointer must not reach std::string.
std::string archive_text(archive* a) {
  const char* text = archive_error_string(a);
  return text != nullptr ? text : "unreadable archive";
}

std::expected<void, std::string> write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_text(errno));
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return {};
}

}  // namespace

// Trailing slashes go first, so "a/words/" gives "words" and "a/b.txt" gives "b.txt". A path of
// slashes alone gives an empty name, which unpack_flat refuses.
std::string last_component(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  const auto slash = path.rfind('/');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  return std::string(path);
}

std::expected<void, std::string> unpack_flat(std::string_view bytes, const std::filesystem::path& folder) {
  std::unique_ptr<archive, ArchiveCloser> a(archive_read_new());
  if (!a) return std::unexpected(std::string("out of memory"));
  archive_read_support_filter_gzip(a.get());
  archive_read_support_format_tar(a.get());
  if (archive_read_open_memory(a.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
    return std::unexpected(archive_text(a.get()));
  }
  archive_entry* entry = nullptr;
  while (true) {
    const int next = archive_read_next_header(a.get(), &entry);
    if (next == ARCHIVE_EOF) break;
    // A warning still leaves a usable entry; ARCHIVE_FAILED and ARCHIVE_FATAL are lower numbers
    // and stop the work.
    if (next < ARCHIVE_WARN) return std::unexpected(archive_text(a.get()));
    const char* raw = archive_entry_pathname(entry);
    const std::string path = raw != nullptr ? raw : "";
    const std::string name = last_component(path);
    // No slash is left in the name by now, so with "." and ".." refused as well, the file lands
    // directly in the folder.
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos) {
      return std::unexpected(fmt::format("entry without a file name: \"{}\"", path));
    }
    Fd out;
    // O_NOFOLLOW: a link already lying in the folder is never written through.
    out.fd = ::open((folder / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (out.fd < 0) return std::unexpected(fmt::format("{}: {}", name, os_text(errno)));
    const auto type = archive_entry_filetype(entry);
    if (type != AE_IFREG) continue;  // folders and links become empty files
    char buffer[8192];
    while (true) {
      const la_ssize_t n = archive_read_data(a.get(), buffer, sizeof buffer);
      if (n == 0) break;
      if (n < 0) {
        if (n == ARCHIVE_RETRY) continue;
        return std::unexpected(archive_text(a.get()));
      }
      if (auto w = write_all(out.fd, buffer, static_cast<size_t>(n)); !w) {
        return std::unexpected(fmt::format("{}: {}", name, w.error()));
      }
    }
  }
  return {};
}

}  // namespace velmora::language_pack

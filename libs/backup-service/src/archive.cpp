#include "velmora/backup-service/archive.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "velmora/backup-service/backup.hpp"
#include "velmora/backup-service/restore.hpp"
#include "velmora/project-manager/paths.hpp"
#include "velmora/project-manager/project_cache.hpp"
#include "velmora/util-io/log.hpp"
#include "zip_writer.hpp"

namespace velmora::backup_service {

namespace fs = std::filesystem;

namespace {

ArchiveError from(const BackupError& e) {
  return ArchiveError{e.kind == BackupError::Kind::Zip ? ArchiveError::Kind::Zip : ArchiveError::Kind::Io, e.detail};
}
ArchiveError from(const RestoreError& e) {
  return ArchiveError{e.kind == RestoreError::Kind::Zip ? ArchiveError::Kind::Zip : ArchiveError::Kind::Io, e.detail};
}
ArchiveError io(std::string text) { return ArchiveError{ArchiveError::Kind::Io, std::move(text)}; }

// A folder that cannot be flushed (some file systems refuse) leaves the archive as written.
void flush_folder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

fs::path archive_temporary_path(const fs::path& destination) {
  fs::path temp = destination;
  temp.replace_extension("velm.tmp");
  return temp;
}

std::expected<std::uint64_t, ArchiveError> export_project_archive(const fs::path& project_root,
                                                                  const fs::path& destination) {
  std::error_code ec;
  if (destination.has_parent_path()) {
    fs::create_directories(destination.parent_path(), ec);
    if (ec) return std::unexpected(io(ec.message()));
  }
  const fs::path temp = archive_temporary_path(destination);
  auto fd = detail::open_for_writing(temp);
  if (!fd) return std::unexpected(io(fd.error()));
  // An unfinished archive goes with its failure, whichever step failed; what stood under the
  // final name is never touched before the rename.
  auto failed = [&](ArchiveError error) {
    ::unlink(temp.c_str());
    return std::unexpected(std::move(error));
  };
  std::uint64_t total = 0;
  // A destination inside the project would meet its own growing temporary file: that one name
  // is skipped then (everything else is kept).
  std::error_code rel_ec;
  const fs::path temp_rel = fs::weakly_canonical(temp, rel_ec).lexically_relative(fs::weakly_canonical(project_root, rel_ec));
  const bool temp_inside = !rel_ec && !temp_rel.empty() && *temp_rel.begin() != "..";
  const std::string temp_name = temp.filename().string();
  {
    auto zip = detail::ZipWriter::start(*fd);
    if (!zip) {
      ::close(*fd);
      return failed(from(zip.error()));
    }
    auto walked = detail::walk_project(*zip, project_root, project_root, total,
                                       [&](std::string_view name) { return temp_inside && name == temp_name; });
    if (walked) walked = zip->finish();
    if (!walked) {
      ::close(*fd);
      return failed(from(walked.error()));
    }
  }
  // The archive's bytes reach the disk before its name does, and the name before the export is
  // reported done: after a power cut the writer must not find an empty or partial archive under
  // the final name, perhaps over the older one it replaced.
  if (::fsync(*fd) != 0) {
    const int err = errno;
    ::close(*fd);
    return failed(io(std::error_code(err, std::generic_category()).message()));
  }
  if (::close(*fd) != 0) return failed(io(std::error_code(errno, std::generic_category()).message()));
  fs::rename(temp, destination, ec);
  if (ec) return failed(io(ec.message()));
  flush_folder(destination.has_parent_path() ? destination.parent_path() : fs::path("."));
  util_io::log_record({util_io::LogLevel::info, std::string(archive_log_target), "project archive exported",
                       {{"path", destination.string()}, {"bytes", std::to_string(total)}}});
  return total;
}

std::expected<void, DestinationRefusal> check_import_destination(const fs::path& destination) {
  std::error_code ec;
  (void)fs::symlink_status(destination, ec);
  if (ec) return {};  // does not exist: created by the import
  fs::directory_iterator it(destination, ec);
  if (ec) return std::unexpected(DestinationRefusal{false, ec.message()});
  if (it != fs::directory_iterator()) {
    return std::unexpected(DestinationRefusal{
        true, fmt::format("Destination folder is not empty: {}. Choose an empty or new folder.", destination.string())});
  }
  return {};
}

std::expected<fs::path, ArchiveError> import_project_archive(const fs::path& archive, const fs::path& destination) {
  std::error_code ec;
  fs::create_directories(destination, ec);
  if (ec) return std::unexpected(io(ec.message()));
  if (auto extracted = extract_zip(archive, destination); !extracted) return std::unexpected(from(extracted.error()));
  util_io::log_record({util_io::LogLevel::info, std::string(archive_log_target), "project archive imported",
                       {{"archive", archive.string()}, {"dest", destination.string()}}});
  return destination;
}

std::optional<std::string> give_fresh_id_if_cache_taken(const fs::path& project_root, const fs::path& app_data_dir) {
  auto fresh = project_manager::give_copy_its_own_id(app_data_dir, project_root);
  if (fresh) {
    util_io::log_info(archive_log_target,
                      "project archive imported: the original project still uses this machine's cache for the "
                      "archive's project id, so the copy in {} gets the fresh id {}",
                      project_root.string(), *fresh);
  }
  return fresh;
}

}  // namespace velmora::backup_service

/*
 * Decides which installation id this process uses. resolve_installation_id reads the identity file
 * and keeps the stored id, adds a binding to it, or mints and saves a new one. init_installer_id
 * puts the result in a mutex-guarded cell that installer_id reads. Whichever of the two runs first
 * fixes the id, so init has to come before the first stamp for the id to persist.
 */
#include "velmora/document-revision/installation_identity.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <system_error>

#include "velmora/util-io/file_read.hpp"
#include "velmora/util-io/log.hpp"
#include "velmora/util-io/ulid.hpp"

namespace velmora::document_revision {

namespace {

bool starts_with_letter(std::string_view id) {
  return !id.empty() && id.front() >= 'A' && id.front() <= 'Z';
}

// A plain create-or-truncate write: the file is rewritten whole at start-up only, and losing it
// merely costs the id its persistence, so an atomic replace buys nothing here.
void write_identity_file(const std::filesystem::path& path, const StoredIdentity& identity) {
  const std::string text = serialize_stored_identity(identity);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    return;
  }
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // A signal before any byte was written is no failure, so the write is tried again. Other
    // errors end the loop silently; a text cut short does not parse, and the next start mints a
    // new id.
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

std::string mint_and_save(const std::filesystem::path& dir,
                          const std::optional<std::string>& machine_binding) {
  StoredIdentity fresh{mint_installation_id(), machine_binding};
  // A folder that cannot be made shows up as a failed open, and the fresh id is still returned for
  // this run.
  std::error_code ignored;
  std::filesystem::create_directories(dir, ignored);
  write_identity_file(dir / kIdentityFileName, fresh);
  return fresh.installation_id;
}

struct IdentityCell {
  std::mutex mutex;
  std::optional<std::string> id;
};

// A function-local static is constructed on first use, and the language makes that safe between
// threads.
IdentityCell& cell() {
  static IdentityCell instance;
  return instance;
}

}  // namespace

std::string mint_installation_id() {
  for (;;) {
    const std::string ulid = util_io::new_ulid();
    // The tail lies in the random part of a ULID; its first ten characters are the time. 22 of the
    // 32 Crockford symbols are letters, so about two draws in three pass.
    std::string id = ulid.substr(ulid.size() - 8);
    if (starts_with_letter(id)) {
      return id;
    }
  }
}

std::string resolve_installation_id(const std::filesystem::path& app_data_dir,
                                    const std::optional<std::string>& machine_binding) {
  const auto path = app_data_dir / kIdentityFileName;
  std::optional<StoredIdentity> stored;
  if (auto bytes = util_io::read_file_bytes(path)) {
    stored = parse_stored_identity(*bytes);
  }
  // A missing file and one that does not parse are treated alike: both are replaced.
  if (!stored) {
    return mint_and_save(app_data_dir, machine_binding);
  }
  if (!stored->machine_binding) {
    if (machine_binding) {
      // Adopted by the first start that can read this machine's binding.
      write_identity_file(path, StoredIdentity{stored->installation_id, machine_binding});
    }
    return stored->installation_id;
  }
  // A binding that cannot be read now is no proof of another machine, so the id is kept. Only two
  // known, different bindings go on to mint.
  if (!machine_binding || *stored->machine_binding == *machine_binding) {
    return stored->installation_id;
  }
  util_io::log_warn(kIdentityLogTarget,
                    "document-revision: installation identity's machine binding no longer "
                    "matches this machine (application data may have been copied or synced) — "
                    "minting a fresh identity rather than risk two machines sharing one");
  return mint_and_save(app_data_dir, machine_binding);
}

void init_installer_id(const std::filesystem::path& app_data_dir) {
  init_installer_id(app_data_dir, MachineIdPaths{});
}

void init_installer_id(const std::filesystem::path& app_data_dir, const MachineIdPaths& paths) {
  auto& c = cell();
  // Held while the file is read and written, so a concurrent caller waits and then finds the cell
  // filled.
  std::lock_guard lock(c.mutex);
  // Also true after an early installer_id(): the ephemeral id stays and the folder is not touched.
  if (c.id) {
    return;
  }
  c.id = resolve_installation_id(app_data_dir, read_machine_binding(paths));
}

std::string installer_id() {
  auto& c = cell();
  std::lock_guard lock(c.mutex);
  // Filling the cell here means the warning is logged once, not on later calls.
  if (!c.id) {
    c.id = mint_installation_id();
    util_io::log_record(util_io::LogRecord{
        util_io::LogLevel::warn,
        std::string(kIdentityLogTarget),
        "document-revision: installer_id() resolved before init_installer_id() ran — using an "
        "ephemeral id that will NOT persist past this process; every real app startup must "
        "call init_installer_id() before opening any project",
        {{"installer_id", *c.id}}});
  }
  return *c.id;
}

}  // namespace velmora::document_revision

// The provisioning task of a pack: one request from the claim to the final status.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "velmora/language-pack/download.hpp"
#include "velmora/language-pack/pack_engine.hpp"
#include "velmora/language-pack/unpack.hpp"
#include "velmora/language-pack/version_file.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::language_pack {

namespace fs = std::filesystem;

namespace {

class Road {
 public:
  Road(const PackSpec& pack_spec, const StatusSink& sink, PackEngine& engine)
      : spec_(pack_spec), sink_(sink), engine_(engine), target_(pack_spec.name + "::provision") {}

  void set_and_emit(const EngineStatus& status) {
    set_pack_status(engine_, status);
    emit(status);
  }
  void emit(const EngineStatus& status) { write_engine_status(sink_, event_, status); }
  std::string text_of(const PackError& error) const {
    return spec_.error_text ? spec_.error_text(error) : error.text();
  }

  std::expected<void, PackError> run();
  void finish(const std::expected<void, PackError>& outcome);

 private:
  std::expected<void, PackError> download(const PackConfig& config, const fs::path& part, std::string& bytes);

  const PackSpec& spec_;
  const StatusSink& sink_;
  PackEngine& engine_;
  std::string target_;
  std::string event_ = status_event_name(spec_.name, engine_.lock_ignoring_poison()->config.lang);
  std::string prefix_ = "[" + spec_.name + "] ";
};

struct PartFile {
  int fd = -1;
  ~PartFile() {
    if (fd >= 0) ::close(fd);
  }
};

std::expected<void, PackError> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(PackError::io(os_text(errno)));
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

void remove_quietly(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

std::expected<void, PackError> Road::run() {
  PackConfig config;
  bool installed = false;
  {
    auto held = engine_.lock();
    if (!held) return std::unexpected(PackError::io(held.error().message()));
    config = (*held)->config;
    installed = is_pack_installed(spec_, config);
    if (!installed) {
      std::error_code ec;
      fs::create_directories(config.data_dir, ec);
      if (ec) return std::unexpected(PackError::io(ec.message()));
    }
  }
  if (installed) {
    util_io::log_info(target_, "{}already installed for {}", prefix_, config.lang);
    if (!spec_.reload_when_installed || !spec_.load) return {};
    return spec_.load(engine_);
  }

  const fs::path part = config.data_dir / (config.lang + spec_.part_suffix);
  util_io::log_info(target_, "{}downloading {} from {}", prefix_, config.lang, config.url);
  std::string bytes;
  auto fetched = download(config, part, bytes);
  if (!fetched) return fetched;

  set_and_emit(EngineStatus::indexing());
  if (spec_.install) {
    if (auto installed_now = spec_.install(bytes, config); !installed_now) return installed_now;
  }
  bytes = std::string();
  VersionFile marker{config.lang, config.sha256, spec_.schema_version, std::nullopt};
  if (spec_.fst_format_version) marker.fst_format_version = 1;
  if (auto written = write_version_file(config.data_dir / (config.lang + spec_.marker_suffix), marker); !written) {
    return written;
  }
  remove_quietly(part);
  if (spec_.load) {
    if (auto loaded = spec_.load(engine_); !loaded) return loaded;
  }
  emit(EngineStatus::ready());
  util_io::log_info(target_, "{}provision complete for {}", prefix_, config.lang);
  return {};
}

std::expected<void, PackError> Road::download(const PackConfig& config, const fs::path& part, std::string& bytes) {
  PartFile file;
  Sha256 sha;
  std::uint64_t received = 0;
  std::optional<std::uint64_t> total;
  DownloadLimits limits{spec_.idle_timeout, spec_.max_bytes, true};
  DownloadHandlers handlers;
  handlers.on_head = [&](std::optional<std::uint64_t> announced) -> std::expected<void, PackError> {
    total = announced;
    set_and_emit(EngineStatus::downloading(0, total));
    file.fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (file.fd < 0) return std::unexpected(PackError::io(os_text(errno)));
    return {};
  };
  handlers.on_chunk = [&](std::string_view chunk) -> std::expected<void, PackError> {
    sha.update(chunk);
    received += chunk.size();
    bytes.append(chunk);
    if (auto w = write_all(file.fd, chunk); !w) return w;
    set_and_emit(EngineStatus::downloading(received, total));
    return {};
  };
  if (auto got = http_get(config.url, limits, handlers); !got) return got;
  const int fd = std::exchange(file.fd, -1);
  if (::close(fd) != 0) return std::unexpected(PackError::io(os_text(errno)));
  const std::string computed = sha.finish_hex();
  if (computed != config.sha256) {
    remove_quietly(part);
    util_io::log_warn(target_, "{}checksum mismatch for {}: expected {} got {}", prefix_, config.lang, config.sha256,
                      computed);
    auto mismatch = PackError::checksum(config.sha256, computed);
    if (spec_.mismatch_reported_twice) {
      set_and_emit(EngineStatus::error(text_of(mismatch)));
    } else {
      set_pack_status(engine_, EngineStatus::error(text_of(mismatch)));
    }
    return std::unexpected(mismatch);
  }
  util_io::log_info(target_, "{}checksum ok for {}", prefix_, config.lang);
  return {};
}

void Road::finish(const std::expected<void, PackError>& outcome) {
  if (outcome) {
    emit(EngineStatus::ready());
    return;
  }
  const auto status = EngineStatus::error(text_of(outcome.error()));
  set_and_emit(status);
}

}  // namespace

void provision_pack(const PackSpec& pack_spec, const StatusSink& sink, ProvisionClaim claim) {
  if (!claim.engine()) return;
  Road road(pack_spec, sink, *claim.engine());
  road.finish(road.run());
}

}  // namespace velmora::language_pack

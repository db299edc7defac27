/*
 * Takes the assistant from no installation to a running server with its models, reporting each
 * stage. provision copies the settings into the locked backend and calls install_ollama, which
 * downloads a build if no executable is found, gets the server running and hands over to
 * model_phase for the models. The version file is written only once all of that has succeeded.
 * Cancelling works through a shared atomic flag that provision clears at the start and that is
 * polled during the archive download and the chat model's pull.
 */
#include "velmora/assistant/provision.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "velmora/assistant/install_files.hpp"
#include "velmora/language-pack/download.hpp"
#include "velmora/language-pack/pack_error.hpp"
#include "velmora/util-io/atomic_write.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::assistant {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLog = "assistant";
using Report = std::function<void(const AssistantStatus&)>;
using Clock = std::chrono::steady_clock;

std::unexpected<AssistantError> io_failure(std::string text) { return std::unexpected(AssistantError::io(std::move(text))); }

std::expected<void, AssistantError> write_file(const fs::path& target, std::string_view bytes) {
  if (auto written = util_io::write_atomic(target, bytes); !written) return io_failure(written.error().message());
  return {};
}

// Cleanup must not replace the outcome being reported, so a failed removal is ignored.
void remove_quietly(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

std::expected<void, AssistantError> add_exec_bits(const fs::path& path) {
  std::error_code ec;
  // With add the existing bits stay, so a file with mode 0664 ends up as 0775. nofollow keeps the
  // change from passing through a symlink to its target.
  fs::permissions(path, fs::perms(0755), fs::perm_options::add | fs::perm_options::nofollow, ec);
  if (ec) return io_failure(fmt::format("{}: {}", path.string(), ec.message()));
  return {};
}

// The libraries of the build: "*.so" and versioned "*.so.N" names.
bool library_name(const fs::path& path) {
  const std::string name = path.filename().string();
  // The extension of libx.so.1 is ".1", so versioned names are recognised by the ".so." inside
  // them.
  return path.extension() == ".so" || path.extension() == ".dylib" || name.find(".so.") != std::string::npos;
}

// Owns the descriptor of the part file, so an early return closes it too. Code that closes sooner
// must put -1 here first, or the destructor would close the same number again, which may by then
// belong to another file.
struct PartFile {
  int fd = -1;
  ~PartFile() {
    if (fd >= 0) ::close(fd);
  }
};

// The order of the steps matters: the checksum is compared before anything is unpacked, and the
// marker is written last, so a run that fails on the way writes no marker.
std::expected<void, AssistantError> download_and_install(const fs::path& data_dir, const AssistantConfig& config,
                                                         const std::atomic<bool>& cancel, const Report& report,
                                                         const ProvisionEnv& env) {
  const fs::path bin = data_dir / "bin";
  std::error_code ec;
  fs::create_directories(bin, ec);
  if (ec) return io_failure(ec.message());
  util_io::log_info(kLog, "[assistant] downloading Ollama from {}", config.archive_url);

  const fs::path part = data_dir / kPartFile;
  PartFile file;
  language_pack::Sha256 sha;
  std::uint64_t downloaded = 0;
  std::optional<std::uint64_t> total;
  language_pack::DownloadLimits limits;
  limits.idle_timeout = env.timings.download_idle;
  limits.total = env.timings.download_total;
  const std::uint64_t max_bytes = env.timings.download_max_bytes;
  const auto too_large = [&] {
    return language_pack::PackError::http(fmt::format("response larger than {} bytes", max_bytes));
  };
  bool oversize = false;
  language_pack::DownloadHandlers handlers;
  handlers.on_status = [](long status) -> std::expected<void, language_pack::PackError> {
    // Refusing the status here keeps an error page from being taken for the archive.
    if (status >= 400) return std::unexpected(language_pack::PackError::http(fmt::format("server answered status {}", status)));
    return {};
  };
  handlers.on_head = [&](std::optional<std::uint64_t> announced) -> std::expected<void, language_pack::PackError> {
    // An announced length becomes the transfer's own cap, so one beyond the limit is refused here.
    if (announced && *announced > max_bytes) {
      oversize = true;
      return std::unexpected(too_large());
    }
    // Stays empty when the server announces no length; progress is then reported without a total.
    total = announced;
    return {};
  };
  bool cancelled = false;
  handlers.on_chunk = [&](std::string_view chunk) -> std::expected<void, language_pack::PackError> {
    // Cancel stops the server's download too, at the next piece that arrives.
    if (cancel.load()) {
      cancelled = true;
      return std::unexpected(language_pack::PackError::io("cancelled"));
    }
    // Written as a subtraction because downloaded + chunk.size() could overflow. The difference
    // cannot go below zero, since each counted chunk has passed this test. With a limit of 100 and
    // 90 received, 10 more bytes pass and 11 are refused.
    if (chunk.size() > max_bytes - downloaded) {
      oversize = true;
      return std::unexpected(too_large());
    }
    if (file.fd < 0) {
      // Opened at the first chunk, so a request refused by its status leaves an earlier part file
      // as it was. O_TRUNC drops old content, O_NOFOLLOW makes the open fail on a symlink, and
      // O_CLOEXEC keeps the descriptor out of programs started meanwhile.
      file.fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (file.fd < 0) return std::unexpected(language_pack::PackError::io(language_pack::os_text(errno)));
    }
    for (std::string_view rest = chunk; !rest.empty();) {
      // write may take fewer bytes than offered, so the loop moves on by what was taken. An
      // interrupted call wrote nothing and is simply repeated.
      const ssize_t n = ::write(file.fd, rest.data(), rest.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(language_pack::PackError::io(language_pack::os_text(errno)));
      }
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    // Hash and count are updated after the whole chunk is written, so both describe exactly what
    // is in the file.
    sha.update(chunk);
    downloaded += chunk.size();
    report(AssistantStatus::downloading(downloaded, total));
    return {};
  };
  // A handler can only stop the transfer with a PackError. The flags cancelled and oversize tell
  // these two endings apart from a network or disk failure.
  if (auto fetched = language_pack::http_get(config.archive_url, limits, handlers); !fetched) {
    if (cancelled) {
      if (file.fd >= 0) ::close(std::exchange(file.fd, -1));
      remove_quietly(part);
      util_io::log_info(kLog, "[assistant] Ollama download cancelled by user");
      report(AssistantStatus::of(AssistantStatus::Kind::needs_install));
      return std::unexpected(AssistantError::internal("Download cancelled"));
    }
    const auto& error = fetched.error();
    if (oversize) {  // what arrived is no build: not kept
      if (file.fd >= 0) ::close(std::exchange(file.fd, -1));
      remove_quietly(part);
    }
    if (error.kind == language_pack::PackError::Kind::io) return io_failure(error.detail);
    return std::unexpected(AssistantError::http(error.detail));
  }
  if (file.fd < 0) {  // an empty body: the part file still records what arrived
    file.fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (file.fd < 0) return io_failure(language_pack::os_text(errno));
  }
  // If fsync fails, close is not reached and PartFile closes the descriptor later. Otherwise the
  // exchange stores -1 before close runs, so even a failing close is not repeated.
  if (::fsync(file.fd) != 0 || ::close(std::exchange(file.fd, -1)) != 0) {
    return io_failure(language_pack::os_text(errno));
  }

  util_io::log_info(kLog, "[assistant] verifying Ollama archive checksum");
  const std::string computed = sha.finish_hex();
  // This is a plain string comparison, so archive_sha256 must use the same letter case as
  // finish_hex. An empty download is caught here as well, as its hash does not match that of a
  // real archive.
  if (computed != config.archive_sha256) {
    remove_quietly(part);
    return std::unexpected(AssistantError::install_failed(
        fmt::format("SHA-256 mismatch: expected {}, got {}", config.archive_sha256, computed)));
  }
  util_io::log_info(kLog, "[assistant] Ollama archive checksum ok");
  // The part file stays when unpacking fails, for a look at what arrived.
  if (auto unpacked = extract_ollama(part, data_dir); !unpacked) return unpacked;
  remove_quietly(part);

  const fs::path binary = bin / "ollama";
  if (fs::exists(binary, ec)) {
    if (auto made = add_exec_bits(binary); !made) return made;
  }
  for (const fs::path& folder : {bin, data_dir / "lib"}) {
    if (!fs::exists(folder, ec)) continue;
    fs::recursive_directory_iterator it(folder, ec);
    if (ec) return io_failure(fmt::format("{}: {}", folder.string(), ec.message()));
    for (const auto& entry : it) {
      // Best effort for libraries: a failure is ignored here, whereas one on the ollama binary
      // above ends the installation.
      if (entry.is_regular_file(ec) && library_name(entry.path())) (void)add_exec_bits(entry.path());
    }
  }
  if (auto marker = write_file(data_dir / kOllamaMarkerFile, ollama_marker_text()); !marker) return marker;
  util_io::log_info(kLog, "[assistant] Ollama {} provisioned at {}", kOllamaBuild, data_dir.string());
  return {};
}

std::expected<void, AssistantError> model_phase(OllamaBackend& backend, const std::string& base,
                                                const std::atomic<bool>& cancel, ServerLauncher& launcher,
                                                const Report& report, const ProvisionEnv& env) {
  const ServerTimings& timings = env.timings.server;
  // The server is checked again here, so this phase does not depend on an earlier caller having
  // started it. When the server is up this costs a single probe.
  if (auto running = ensure_server_running(backend, base, launcher, timings, env.env); !running) return running;
  const std::string chat = backend.config.chat_model;
  if (model_present(base, chat, timings)) {
    util_io::log_info(kLog, "[assistant] model {} already present", chat);
    backend.status = AssistantStatus::of(AssistantStatus::Kind::ready);
    report(backend.status);
    return {};
  }
  util_io::log_info(kLog, "[assistant] pulling model {}", chat);
  report(AssistantStatus::downloading(0, std::nullopt));
  auto pulled = pull_model(base, chat, report, &cancel, timings);
  if (!pulled) return std::unexpected(pulled.error());
  if (*pulled == PullOutcome::cancelled) {
    util_io::log_info(kLog, "[assistant] pull cancelled by user");
    backend.status = AssistantStatus::of(AssistantStatus::Kind::server_down);
    report(backend.status);
    return std::unexpected(AssistantError::internal("Download cancelled"));
  }
  // Ready depends on the chat model alone. backend.status keeps this value while the embedding
  // model is fetched, although report still receives the progress of that pull.
  backend.status = AssistantStatus::of(AssistantStatus::Kind::ready);
  report(backend.status);
  util_io::log_info(kLog, "[assistant] model {} ready", chat);

  const std::string embedding = backend.config.embedding_model;
  // One model serving both roles has just been pulled.
  if (embedding == chat) return {};
  if (model_present(base, embedding, timings)) {
    util_io::log_info(kLog, "[assistant] embedding model {} already present", embedding);
    return {};
  }
  util_io::log_info(kLog, "[assistant] pulling embedding model {}", embedding);
  report(AssistantStatus::downloading(0, std::nullopt));
  // A null cancel pointer means this pull cannot be stopped by the flag. It can only complete or
  // fail, so there is no cancelled outcome to test for.
  auto embedded = pull_model(base, embedding, report, nullptr, timings);
  if (!embedded) return std::unexpected(embedded.error());
  util_io::log_info(kLog, "[assistant] embedding model {} ready", embedding);
  return {};
}

}  // namespace

std::expected<void, AssistantError> install_ollama(OllamaBackend& backend, const AssistantConfig& config,
                                                   const std::atomic<bool>& cancel, ServerLauncher& launcher,
                                                   const Report& report, const ProvisionEnv& env) {
  const fs::path& data_dir = backend.data_dir;
  report(AssistantStatus::of(AssistantStatus::Kind::not_installed));
  // An executable found on PATH is enough, and nothing is downloaded then. managed_install is set
  // only if the private installation is also current.
  if (ollama_binary_present(data_dir, env.env)) {
    if (private_install_current(data_dir)) backend.managed_install = true;
  } else {
    report(AssistantStatus::of(AssistantStatus::Kind::needs_install));
    if (private_install_current(data_dir)) {
      util_io::log_info(kLog, "[assistant] private Ollama {} already provisioned", kOllamaBuild);
    } else if (auto installed = download_and_install(data_dir, config, cancel, report, env); !installed) {
      return installed;
    }
    // Must be set before ensure_server_running, which reads it to decide whether the server gets
    // the private models folder and search path.
    backend.managed_install = true;
  }
  const ServerTimings& timings = env.timings.server;
  if (auto running = ensure_server_running(backend, config.server_base, launcher, timings, env.env); !running) {
    return running;
  }
  report(AssistantStatus::of(AssistantStatus::Kind::server_down));
  return model_phase(backend, config.server_base, cancel, launcher, report, env);
}

// Returns nothing, so the outcome reaches the caller only as a reported status: ready at the end,
// or an error with its text.
void provision(const EngineHandles& handles, const language_pack::StatusSink& sink, const ProvisionEnv& env) {
  const StatusReporter reporter(handles, sink);
  const Report report = [&reporter](const AssistantStatus& status) { reporter(status); };
  // Clears a request left over from an earlier run, which would otherwise stop this one at its
  // first chunk.
  handles.cancel_pull->store(false);
  // Collecting the steps in a lambda lets each of them return early while failures are logged and
  // reported in one place below.
  const auto run = [&]() -> std::expected<void, AssistantError> {
    auto config = config_copy(handles);
    if (!config) return std::unexpected(config.error());
    std::error_code ec;
    fs::create_directories(config->data_dir, ec);
    if (ec) return io_failure(ec.message());
    report(AssistantStatus::of(AssistantStatus::Kind::not_installed));
    // Copied out of the backend inside the block, so the version file can be written after the
    // lock is released.
    bool managed = false;
    {
      // The lock lasts to the end of this block and so covers the downloads too. Cancelling still
      // works meanwhile, because the flag is atomic and needs no lock.
      auto backend = lock_backend(handles);
      if (!backend) return std::unexpected(backend.error());
      (*backend)->config.chat_model = config->chat_model;
      (*backend)->config.embedding_model = config->embedding_model;
      (*backend)->config.server_base = config->server_base;
      // Only an unset folder is filled in; one chosen earlier stays, and install_ollama works in
      // that one.
      if ((*backend)->data_dir.empty()) (*backend)->data_dir = config->data_dir;
      if (auto installed = install_ollama(**backend, *config, *handles.cancel_pull, *handles.launcher, report, env);
          !installed) {
        return installed;
      }
      managed = (*backend)->managed_install;
    }
    const VersionFile file{config->chat_model, 1, managed};
    if (auto written = write_file(config->data_dir / kVersionFile, version_file_text(file)); !written) return written;
    report(AssistantStatus::of(AssistantStatus::Kind::ready));
    util_io::log_info(kLog, "[assistant] provision complete, model {}", config->chat_model);
    return {};
  };
  if (auto outcome = run(); !outcome) {
    util_io::log_warn(kLog, "[assistant] provision failed: {}", outcome.error().text());
    report(AssistantStatus::error(outcome.error().text()));
  }
}

}  // namespace velmora::assistant

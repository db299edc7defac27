/*
 * Keeps the endpoint's files in the "mcp" folder of the data directory: the token, the record with
 * port and token, and the bridge with its version. The token and the record are replaced through
 * write_file_atomic, so a reader sees the old content or the whole new one. A start calls
 * create_token first and then publishes that same token in the record. read_endpoint_record must
 * go on accepting what endpoint_record_json writes.
 */
#include "velmora/velmora-mcp/endpoint_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "velmora/util-io/file_read.hpp"
#include "velmora/util-io/json.hpp"
#include "velmora/util-io/utf8.hpp"
#include "velmora/velmora-mcp/sessions.hpp"

namespace velmora::velmora_mcp {

namespace fs = std::filesystem;

namespace {

std::string system_text(int error) { return std::system_category().message(error); }

// Owns one descriptor. close() can be called early to learn of a late write error; it sets fd_ to
// -1, so the destructor does not close a number the system may have given out again.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { close(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int close() {
    int rc = 0;
    if (fd_ >= 0) rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

}  // namespace

fs::path mcp_dir(const fs::path& data_dir) { return data_dir / "mcp"; }
fs::path endpoint_file_path(const fs::path& data_dir) { return mcp_dir(data_dir) / "endpoint.json"; }
fs::path token_path(const fs::path& data_dir) { return mcp_dir(data_dir) / "token"; }
fs::path bridge_path(const fs::path& data_dir) { return mcp_dir(data_dir) / "bin" / "velmora-mcp"; }
fs::path bridge_version_path(const fs::path& data_dir) { return mcp_dir(data_dir) / "bin" / "VERSION"; }

// Writes a temporary file beside the target and renames it over the target, which is atomic
// because both lie in one directory. The parent is set to 0700 even when it existed before, so use
// this only for folders meant for the owner alone.
std::expected<void, std::string> write_file_atomic(const fs::path& path, std::string_view bytes) {
  fs::path parent = path.parent_path();
  if (parent.empty()) return std::unexpected(std::string("no parent directory"));
  std::error_code ec;
  fs::create_directories(parent, ec);
  if (ec) return std::unexpected(ec.message());
  // Owner-only: the folder holds the bearer token.
  if (::chmod(parent.c_str(), 0700) != 0) return std::unexpected(system_text(errno));

  std::string name = path.filename().string();
  if (name.empty() || !util_io::is_valid_utf8(name)) name = "file";
  // The dot, process id and suffix keep the name apart from the target's. A leftover of the same
  // name is removed first, or O_EXCL would refuse to create the file.
  const fs::path temporary = parent / ("." + name + "." + std::to_string(::getpid()) + ".tmp");
  ::unlink(temporary.c_str());

  Fd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (fd.get() < 0) return std::unexpected(system_text(errno));
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_text(errno));
    }
    written += static_cast<std::size_t>(n);
  }
  // The data must reach the disk before the rename, or a crash could leave the final name on an
  // empty or partial file.
  if (::fsync(fd.get()) != 0) return std::unexpected(system_text(errno));
  if (fd.close() != 0) return std::unexpected(system_text(errno));
  if (::rename(temporary.c_str(), path.c_str()) != 0) return std::unexpected(system_text(errno));
  return {};
}

std::expected<std::string, std::string> create_token(const fs::path& data_dir) {
  auto token = random_token();
  if (!token) return std::unexpected(token.error());
  std::error_code ec;
  fs::create_directories(mcp_dir(data_dir), ec);
  if (ec) return std::unexpected(ec.message());
  if (auto written = write_file_atomic(token_path(data_dir), *token); !written) {
    return std::unexpected(written.error());
  }
  return *token;
}

std::string endpoint_record_json(std::uint16_t port, std::string_view token) {
  std::string out;
  util_io::json::Writer w(out, util_io::json::Style::compact);
  w.begin_object();
  w.key("port");
  w.u64(port);
  w.key("token");
  w.string(token);
  w.key("protocol");
  w.u64(1);
  w.end_object();
  return out;
}

std::expected<EndpointRecord, std::string> read_endpoint_record(const fs::path& file) {
  auto bytes = util_io::read_file_bytes(file);
  if (!bytes) return std::unexpected(bytes.error().message());
  auto value = util_io::json::parse(*bytes);
  if (!value) return std::unexpected(value.error().message());
  namespace json = util_io::json;
  EndpointRecord record;
  // Read wider than 16 bits, so that 70000 is refused under its own number instead of being cut to
  // 4464.
  std::uint32_t port = 0;
  auto read = json::read_object(
      *value, "struct EndpointRecord",
      {json::required("port", [&](const json::Value& v) { return json::assign(port, json::get_u32(v)); }),
       json::required("token", [&](const json::Value& v) { return json::assign(record.token, json::get_string(v)); }),
       json::required("protocol", [&](const json::Value& v) { return json::assign(record.protocol, json::get_u32(v)); })});
  if (!read) return std::unexpected(read.error().message());
  if (port == 0 || port > 65535) return std::unexpected("invalid port " + std::to_string(port));
  record.port = static_cast<std::uint16_t>(port);
  return record;
}

// A version file alone does not count: without the binary the answer is nullopt.
std::optional<std::string> installed_bridge_version(const fs::path& data_dir) {
  std::error_code ec;
  if (!fs::is_regular_file(bridge_path(data_dir), ec)) return std::nullopt;
  auto text = util_io::read_file_bytes(bridge_version_path(data_dir));
  if (!text) return std::nullopt;
  return std::string(util_io::trim_ascii(*text));
}

}  // namespace velmora::velmora_mcp

#include "velmora/document-revision/machine_binding.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "velmora/util-io/file_read.hpp"

namespace velmora::document_revision {

namespace {

using Id128 = std::array<unsigned char, 16>;

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<Id128> parse_id128(std::string_view hex) {
  if (hex.size() != 32) {
    return std::nullopt;
  }
  Id128 id{};
  for (std::size_t i = 0; i < id.size(); ++i) {
    const int hi = hex_value(hex[2 * i]);
    const int lo = hex_value(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) {
      return std::nullopt;
    }
    id[i] = static_cast<unsigned char>(hi * 16 + lo);
  }
  return id;
}

// machine-id(5): 32 hexadecimal characters and a newline. An all-zero id (and the literal
// "uninitialized" of a first boot) means the machine has no identity yet.
std::optional<Id128> read_machine_id_file(const std::filesystem::path& path) {
  // One byte more than a valid file holds, so that trailing junk is seen.
  const auto head = util_io::read_file_head(path, 34);
  if (!head) {
    return std::nullopt;
  }
  std::string_view view = *head;
  if (!view.empty() && view.back() == '\n') {
    view.remove_suffix(1);
  }
  auto id = parse_id128(view);
  if (!id || std::all_of(id->begin(), id->end(), [](unsigned char b) { return b == 0; })) {
    return std::nullopt;
  }
  return id;
}

std::string to_hex(const Id128& id) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(32);
  for (unsigned char b : id) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0x0F]);
  }
  return out;
}

std::optional<std::string> app_specific(const Id128& machine_id) {
  const auto app_id = parse_id128(kMachineBindingAppId);
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int mac_len = 0;
  if (HMAC(EVP_sha256(), machine_id.data(), static_cast<int>(machine_id.size()), app_id->data(),
           app_id->size(), mac, &mac_len) == nullptr ||
      mac_len < 16) {
    return std::nullopt;
  }
  Id128 result{};
  std::copy_n(mac, result.size(), result.begin());
  // Marked as a random (version 4) UUID, exactly as systemd does, so both give the same text.
  result[6] = static_cast<unsigned char>((result[6] & 0x0F) | 0x40);
  result[8] = static_cast<unsigned char>((result[8] & 0x3F) | 0x80);
  return to_hex(result);
}

}  // namespace

std::optional<std::string> app_specific_machine_id(std::string_view machine_id_hex) {
  auto id = parse_id128(machine_id_hex);
  if (!id) {
    return std::nullopt;
  }
  return app_specific(*id);
}

std::optional<std::string> read_machine_binding(const MachineIdPaths& paths) {
  for (const auto& candidate : paths.candidates) {
    if (auto id = read_machine_id_file(candidate)) {
      return app_specific(*id);
    }
  }
  return std::nullopt;
}

std::optional<std::string> read_machine_binding() { return read_machine_binding(MachineIdPaths{}); }

}  // namespace velmora::document_revision

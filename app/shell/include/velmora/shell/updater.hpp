// The updater's check: the release manifest "latest-{target}-{arch}.json" and its minisign
// signature (".minisig" beside it), verified with libsodium against the updater's public key.
// Installing is left to the system's packages: the check only says whether a newer version
// exists.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace velmora::shell {

struct UpdaterSettings {
  std::string endpoint;    // the folder URL the manifest is fetched from, ending in "/"
  std::string public_key;  // base64 of the minisign public key file (or the key line itself)
};

// "latest-linux-x86_64.json" on this build's target and processor.
std::string manifest_name();

struct MinisignKey {
  std::array<std::uint8_t, 8> id{};
  std::array<std::uint8_t, 32> key{};
};

// A minisign public key: the .pub file's text, its key line, or the base64 of the file's text.
std::expected<MinisignKey, std::string> parse_public_key(std::string_view text);

// Checks a .minisig text over `message`: the key id, the signature (plain or prehashed with
// BLAKE2b-512) and the global signature over the trusted comment.
std::expected<void, std::string> verify_minisign(const MinisignKey& key, std::span<const std::uint8_t> message,
                                                 std::string_view signature_text);

struct UpdateCheck {
  bool available = false;
  std::string version;  // the manifest's version
  std::string notes;
};

// Verifies the manifest, then compares its "version" with `current` (major.minor.patch).
std::expected<UpdateCheck, std::string> check_manifest(std::string_view manifest, std::string_view signature_text,
                                                       std::string_view public_key, std::string_view current);

// -1, 0 or 1; unparsable parts count as 0.
int compare_versions(std::string_view a, std::string_view b);

}  // namespace velmora::shell

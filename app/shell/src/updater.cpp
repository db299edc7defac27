/*
 * Decides whether a signed update manifest announces a version newer than the running one.
 * check_manifest runs the steps in a fixed order: it parses the public key, verifies the signature
 * over the raw manifest bytes, and only then reads those same bytes as JSON, so no field is taken
 * from text that failed verification. Failures travel as strings in std::expected, and the first
 * one ends the check. Nothing is kept between calls apart from libsodium's own initialisation.
 */
#include "velmora/shell/updater.hpp"

#include <sodium.h>

#include <charconv>
#include <cstring>
#include <vector>

#include "velmora/app/json.hpp"

namespace velmora::shell {

namespace {

// Trailing newlines and spaces are cut first because, with no ignore list given, libsodium rejects
// characters outside the alphabet. The buffer starts at the text's length, which is ample since
// four characters decode to at most three bytes, and then shrinks to the decoded length.
std::expected<std::vector<std::uint8_t>, std::string> base64(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
  std::vector<std::uint8_t> out(text.size());
  std::size_t len = 0;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::unexpected(std::string("invalid base64"));
  }
  out.resize(len);
  return out;
}

// The results are views into `text`, so its storage must outlive them. Blank lines are dropped and
// a trailing '\r' is cut: "a\r\n\nb" gives "a" and "b", so callers' indexes count non-empty lines.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) out.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

// sodium_init returns 1 when the library is already initialised, so repeated calls succeed and a
// negative result alone means failure.
bool ensure_sodium() { return sodium_init() >= 0; }

}  // namespace

std::string manifest_name() {
#if defined(__x86_64__)
  constexpr std::string_view arch = "x86_64";
#elif defined(__aarch64__)
  constexpr std::string_view arch = "aarch64";
#else
  constexpr std::string_view arch = "unknown";
#endif
  return "latest-linux-" + std::string(arch) + ".json";
}

std::expected<MinisignKey, std::string> parse_public_key(std::string_view text) {
  // Declared outside the branches because key_line may become a view into it and is read after the
  // branch that fills it has ended.
  std::string decoded_file;
  auto all = lines(text);
  std::string_view key_line;
  if (all.size() >= 2 && all[0].starts_with("untrusted comment:")) {
    key_line = all[1];
  } else if (all.size() == 1) {
    key_line = all[0];
    // The base64 of a whole .pub file decodes to its text.
    if (auto raw = base64(key_line); raw && raw->size() != 42) {
      decoded_file.assign(raw->begin(), raw->end());
      auto inner = lines(decoded_file);
      if (inner.size() < 2 || !inner[0].starts_with("untrusted comment:")) {
        return std::unexpected(std::string("updater public key: not a minisign public key"));
      }
      key_line = inner[1];
    }
  } else {
    return std::unexpected(std::string("updater public key: not a minisign public key"));
  }
  auto raw = base64(key_line);
  // The 42 bytes are a two-byte algorithm tag, an eight-byte key id and a 32-byte Ed25519 key,
  // hence the offsets 2 and 10 below.
  if (!raw || raw->size() != 42 || (*raw)[0] != 'E' || (*raw)[1] != 'd') {
    return std::unexpected(std::string("updater public key: not a minisign Ed25519 public key"));
  }
  MinisignKey key;
  std::memcpy(key.id.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

std::expected<void, std::string> verify_minisign(const MinisignKey& key, std::span<const std::uint8_t> message,
                                                 std::string_view signature_text) {
  if (!ensure_sodium()) return std::unexpected(std::string("signature: libsodium could not be initialised"));
  auto all = lines(signature_text);
  if (all.size() < 4 || !all[0].starts_with("untrusted comment:") || !all[2].starts_with("trusted comment: ")) {
    return std::unexpected(std::string("signature: not a minisign signature"));
  }
  auto sig = base64(all[1]);
  // 74 bytes: tag (2), key id (8) and signature (64).
  if (!sig || sig->size() != 74) return std::unexpected(std::string("signature: not a minisign signature"));
  // The tag's second letter selects what was signed: 'D' means the BLAKE2b hash of the message,
  // 'd' the message itself.
  bool prehashed = (*sig)[0] == 'E' && (*sig)[1] == 'D';
  bool plain = (*sig)[0] == 'E' && (*sig)[1] == 'd';
  if (!prehashed && !plain) return std::unexpected(std::string("signature: unsupported algorithm"));
  if (std::memcmp(sig->data() + 2, key.id.data(), 8) != 0) {
    return std::unexpected(std::string("signature: made with another key"));
  }
  const std::uint8_t* signature = sig->data() + 10;
  std::vector<std::uint8_t> signed_message;
  if (prehashed) {
    signed_message.resize(crypto_generichash_BYTES_MAX);
    crypto_generichash(signed_message.data(), signed_message.size(), message.data(), message.size(), nullptr, 0);
  } else {
    signed_message.assign(message.begin(), message.end());
  }
  if (crypto_sign_verify_detached(signature, signed_message.data(), signed_message.size(), key.key.data()) != 0) {
    return std::unexpected(std::string("signature: verification failed"));
  }
  // The second signature covers the first signature's 64 bytes followed by the trusted comment
  // without its prefix, which binds that comment to this particular signature.
  auto global = base64(all[3]);
  if (!global || global->size() != 64) return std::unexpected(std::string("signature: trusted comment not signed"));
  std::string_view trusted = all[2].substr(std::string_view("trusted comment: ").size());
  std::vector<std::uint8_t> global_message(signature, signature + 64);
  global_message.insert(global_message.end(), trusted.begin(), trusted.end());
  if (crypto_sign_verify_detached(global->data(), global_message.data(), global_message.size(), key.key.data()) != 0) {
    return std::unexpected(std::string("signature: trusted comment verification failed"));
  }
  return {};
}

// Compares up to three numeric parts in order, so "1.10.0" is above "1.9.3". A missing or
// non-numeric part stays 0, making "v1.2" equal to "1.2.0". Digits are read up to the first other
// character, and a fourth part is ignored.
int compare_versions(std::string_view a, std::string_view b) {
  auto parts = [](std::string_view v) {
    std::array<unsigned long, 3> out{};
    if (v.starts_with('v')) v.remove_prefix(1);
    for (std::size_t i = 0; i < 3 && !v.empty(); ++i) {
      auto dot = v.find('.');
      std::string_view part = v.substr(0, dot);
      std::from_chars(part.data(), part.data() + part.size(), out[i]);
      if (dot == std::string_view::npos) break;
      v.remove_prefix(dot + 1);
    }
    return out;
  };
  auto pa = parts(a);
  auto pb = parts(b);
  if (pa < pb) return -1;
  if (pa > pb) return 1;
  return 0;
}

std::expected<UpdateCheck, std::string> check_manifest(std::string_view manifest, std::string_view signature_text,
                                                       std::string_view public_key, std::string_view current) {
  auto key = parse_public_key(public_key);
  if (!key) return std::unexpected(key.error());
  auto bytes = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(manifest.data()), manifest.size());
  if (auto ok = verify_minisign(*key, bytes, signature_text); !ok) return std::unexpected(ok.error());
  // The `false` turns parse exceptions off; malformed text yields a discarded value, tested next.
  app::Json doc = app::Json::parse(manifest, nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("version") || !doc["version"].is_string()) {
    return std::unexpected(std::string("update manifest: no version"));
  }
  UpdateCheck check;
  check.version = doc["version"].get<std::string>();
  if (auto notes = doc.find("notes"); notes != doc.end() && notes->is_string()) check.notes = notes->get<std::string>();
  // Strictly greater, so an equal or older manifest still succeeds but reports nothing available.
  check.available = compare_versions(check.version, current) > 0;
  return check;
}

}  // namespace velmora::shell

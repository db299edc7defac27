// The error of every grammar-service operation; its text is what the writer sees.
#pragma once

#include <cstdint>
#include <string>

namespace velmora::languagetool {

struct LtError {
  enum class Kind { not_ready, provision, checksum_mismatch, no_java, start_timeout, io, http, json, zip };
  Kind kind = Kind::io;
  std::string message;        // checksum_mismatch: the expected digest; not_ready: the status text
  std::string got;            // checksum_mismatch: the computed digest
  std::uint64_t seconds = 0;  // start_timeout

  static LtError not_ready(std::string state) { return {Kind::not_ready, std::move(state)}; }
  static LtError provision(std::string m) { return {Kind::provision, std::move(m)}; }
  static LtError checksum_mismatch(std::string e, std::string g) { return {Kind::checksum_mismatch, std::move(e), std::move(g)}; }
  static LtError no_java() { return {Kind::no_java}; }
  static LtError start_timeout(std::uint64_t s) { return {Kind::start_timeout, {}, {}, s}; }
  static LtError io(std::string m) { return {Kind::io, std::move(m)}; }
  static LtError http(std::string m) { return {Kind::http, std::move(m)}; }
  static LtError json(std::string m) { return {Kind::json, std::move(m)}; }
  static LtError zip(std::string m) { return {Kind::zip, std::move(m)}; }

  std::string text() const;
  bool operator==(const LtError&) const = default;
};

}  // namespace velmora::languagetool

// The machine binding of the installation identity: a text that is the same on every start on
// one machine and differs between machines, so that application data copied or synced to
// another machine is noticed. Derived from the systemd machine id the way
// sd_id128_get_machine_app_specific() does it (HMAC-SHA256 keyed with the machine id over our
// application id), because machine-id(5) asks applications never to expose the raw id.
// Stateless; thread-safe.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::document_revision {

// Our application id for app-specific machine ids (`systemd-id128 machine-id -a <id>` prints
// the same binding).
inline constexpr std::string_view kMachineBindingAppId = "70b4bd9acc8e4ff6b8a30b481f3cca77";

// Files tried in order; the first holding a valid machine id wins. Tests inject their own.
struct MachineIdPaths {
  std::vector<std::filesystem::path> candidates{"/etc/machine-id", "/var/lib/dbus/machine-id"};
};

// 32 lower-case hexadecimal characters, or none when no candidate holds a valid machine id
// ("uninitialized", all zeros, malformed or unreadable files count as none).
std::optional<std::string> read_machine_binding();
std::optional<std::string> read_machine_binding(const MachineIdPaths& paths);

// The app-specific id for a machine id given as 32 hexadecimal characters; none when malformed.
std::optional<std::string> app_specific_machine_id(std::string_view machine_id_hex);

}  // namespace velmora::document_revision

// Standard Base64 (RFC 4648 alphabet) decoding for data: URLs. Padding is optional; white space
// and any other character outside the alphabet make the text undecodable.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora::import_service {

std::optional<std::string> decode_base64(std::string_view text);

}  // namespace velmora::import_service

#pragma once
#include <string>
#include <string_view>

namespace quiren {

// Standard base64 with padding (RFC 4648), as data: URLs carry it.
std::string base64_encode(std::string_view bytes);

}  // namespace quiren

#pragma once
#include <span>
#include <string>

#include "shell/common/assets.h"

namespace quiren {

// The built page, compiled into the executable (table generated at build time).
std::span<const Asset> embedded_assets();

// The original bytes of one asset. Throws std::runtime_error when the stored data is damaged.
std::string decompress_asset(const Asset& asset);

}  // namespace quiren

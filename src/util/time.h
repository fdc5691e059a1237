#pragma once
#include <chrono>
#include <cstdint>
#include <string>

namespace quiren::time {

// "2025-03-01T09:15:42.123456700+00:00": the fraction is left out when zero, otherwise it has
// 3, 6 or 9 digits, the fewest that hold it exactly. Strings of this form sort in time order.
std::string rfc3339_fraction(std::chrono::system_clock::time_point t);
std::string rfc3339_fraction(std::int64_t seconds, std::uint32_t nanos);

// "2024-06-30T18:05:09+00:00": whole seconds; times before 1970 become the epoch.
std::string rfc3339_seconds(std::int64_t seconds_since_epoch);

std::string now_rfc3339();

}  // namespace quiren::time

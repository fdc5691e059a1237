/*
 * Formats times as RFC 3339 text with a fixed +00:00 offset. Both fraction overloads and
 * rfc3339_seconds end in date_time, which splits seconds into days and time of day and gets the
 * date from civil_from_days.
 */
#include "util/time.h"

#include <cstdio>

namespace quiren::time {

namespace {

// Days since 1970-01-01 to a civil date (Howard Hinnant's algorithm).
void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  // Moves day 0 to 0000-03-01, so that a leap day falls at the end of the counted year.
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March here: 0 is March and 11 is February, which is why January and February
  // add a year below.
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
}

std::string date_time(std::int64_t secs) {
  std::int64_t days = secs / 86400;
  std::int64_t rem = secs % 86400;
  // Division truncates toward zero, so times before 1970 need a borrow: -1 becomes day -1 and
  // second 86399, or 1969-12-31T23:59:59.
  if (rem < 0) {
    rem += 86400;
    --days;
  }
  std::int64_t y;
  unsigned m, d;
  civil_from_days(days, y, m, d);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02d:%02d:%02d", static_cast<long long>(y), m, d,
                static_cast<int>(rem / 3600), static_cast<int>(rem / 60 % 60), static_cast<int>(rem % 60));
  return buf;
}

}  // namespace

std::string rfc3339_fraction(std::int64_t seconds, std::uint32_t nanos) {
  std::string out = date_time(seconds);
  if (nanos != 0) {
    char buf[16];
    // Tries the shortest form first: 500000000 gives .500, while 123456700 needs all nine digits.
    if (nanos % 1000000 == 0) {
      std::snprintf(buf, sizeof buf, ".%03u", nanos / 1000000);
    } else if (nanos % 1000 == 0) {
      std::snprintf(buf, sizeof buf, ".%06u", nanos / 1000);
    } else {
      std::snprintf(buf, sizeof buf, ".%09u", nanos);
    }
    out += buf;
  }
  out += "+00:00";
  return out;
}

std::string rfc3339_fraction(std::chrono::system_clock::time_point t) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  std::int64_t secs = ns / 1000000000;
  std::int64_t frac = ns % 1000000000;
  // Same borrow for nanoseconds, since the fraction is passed on as unsigned: -1 ns becomes second
  // -1 and 999999999 ns.
  if (frac < 0) {
    frac += 1000000000;
    --secs;
  }
  return rfc3339_fraction(secs, static_cast<std::uint32_t>(frac));
}

std::string rfc3339_seconds(std::int64_t seconds_since_epoch) {
  if (seconds_since_epoch < 0) seconds_since_epoch = 0;
  return date_time(seconds_since_epoch) + "+00:00";
}

std::string now_rfc3339() {
  return rfc3339_fraction(std::chrono::system_clock::now());
}

}  // namespace quiren::time

#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/format.h"

namespace quiren {

// The eight formats in their fixed order. Built once; read-only afterwards, so shared without
// a lock.
class FormatRegistry {
 public:
  FormatRegistry();

  // The format for a path by its lower-cased extension, or null.
  const FormatDescriptor* detect(std::string_view path) const;
  // FormatInfo objects in registration order.
  Json infos() const;
  std::span<const FormatDescriptor> formats() const { return formats_; }
  const FormatDescriptor* by_id(std::string_view id) const;

 private:
  std::span<const FormatDescriptor> formats_;
};

// The lower-cased extension of a path's file name, or nothing (no name, no dot, a leading dot
// only, or not valid UTF-8). A name ending in "." has the empty extension.
std::optional<std::string> path_extension(std::string_view path);

}  // namespace quiren

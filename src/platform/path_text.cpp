#include "platform/path_text.h"

#include "util/utf8.h"

namespace quiren {

std::string lossy_utf8(std::string_view bytes) {
  auto err = utf8::validate(bytes);
  if (!err) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  while (err) {
    out.append(bytes.substr(0, err->valid_up_to));
    out.append("\xEF\xBF\xBD");
    if (!err->error_len) return out;  // ends inside a sequence
    bytes.remove_prefix(err->valid_up_to + *err->error_len);
    err = utf8::validate(bytes);
  }
  out.append(bytes);
  return out;
}

}  // namespace quiren

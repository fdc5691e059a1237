/*
 * Loads and saves a document's sidecar by combining its location, the record conversions and the
 * shared stored-file helpers. Loading answers a path without a location with an empty result,
 * while saving reports it as a CommandError.
 */
#include "sidecar/sidecar_file.h"

#include <cerrno>

#include "sidecar/location.h"
#include "util/decode.h"
#include "util/error.h"
#include "util/fs.h"
#include "util/stored_file.h"
#include "util/utf8.h"

namespace quiren {

std::string serialize_sidecar(const Sidecar& sidecar) {
  return json_out::stored(to_json(sidecar));
}

std::optional<Sidecar> parse_sidecar(std::string_view text) {
  return stored_file::parse_as<DecodeError>(text, sidecar_from_json);
}

std::optional<Sidecar> load_sidecar(std::string_view document_path) {
  auto loc = sidecar_location(document_path);
  // A path with a NUL inside counts as having no sidecar, whereas save_sidecar refuses it with an
  // error.
  if (!loc || document_path.find('\0') != std::string_view::npos) return std::nullopt;
  return stored_file::load<DecodeError>(loc->file, sidecar_from_json).value;
}

void save_sidecar(std::string_view document_path, Sidecar sidecar) {
  auto loc = sidecar_location(document_path);
  if (!loc) throw CommandError("Invalid source path");
  // The system calls would stop at a NUL byte and act on a different, shorter path.
  if (document_path.find('\0') != std::string_view::npos)
    throw CommandError("Failed to create .quiren dir: " + fs::os_error_message(EINVAL));
  // `sidecar` was taken by value, so the caller's record keeps its own version.
  sidecar.version = 1;
  std::string text;
  // The text is complete before the store is touched, so a record that cannot be serialized leaves
  // an earlier sidecar as it was.
  try {
    text = serialize_sidecar(sidecar);
  } catch (const Json::exception& e) {
    throw CommandError(std::string("Failed to serialize sidecar: ") + e.what());
  }
  try {
    stored_file::save(loc->file, text);
  } catch (const stored_file::SaveError& e) {
    throw CommandError(e.describe("Failed to create .quiren dir: ", "Failed to write sidecar: "));
  }
}

}  // namespace quiren

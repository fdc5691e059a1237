#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "sidecar/records.h"

namespace quiren {

// A sidecar's file text: the stored JSON layout, version forced to 1 by the caller.
std::string serialize_sidecar(const Sidecar& sidecar);
// Nothing for text that is not UTF-8 JSON of a whole Sidecar.
std::optional<Sidecar> parse_sidecar(std::string_view text);

// The document's sidecar as stored, version included; nothing when there is no location,
// no readable file, or no valid record in it. Never creates anything.
std::optional<Sidecar> load_sidecar(std::string_view document_path);

// Stores `sidecar` (with version 1) beside the document, replacing any earlier file at once
// and whole. The document itself is never opened. Throws CommandError with the message the
// page receives: "Invalid source path", "Failed to create .quiren dir: ...",
// "Failed to serialize sidecar: ..." or "Failed to write sidecar: ...".
void save_sidecar(std::string_view document_path, Sidecar sidecar);

}  // namespace quiren

#pragma once
#include <string>
#include <string_view>

#include "commands/core.h"

namespace quiren {

// The commands that write a package to the file the page names in `dest` (export_epub,
// export_quiren). A desktop host lets them through only for the path just chosen in its save
// dialog, the same one-write grant as a text save.
bool writes_chosen_file(std::string_view command);

// The command that unpacks into the folder the page names in `dest` (import_quiren). A desktop
// host lets it through only for the folder just chosen in its folder dialog.
bool writes_chosen_folder(std::string_view command);

// `dest` of a call's arguments, or empty when there is none or it is not a string.
std::string destination_of(const Json& args);

// The envelope of a refused call, as the page's transport reads it.
std::string refusal_envelope(std::string_view message);

// The web host's way to export a package: the page has no file system to name, so the package
// is written to a private temporary folder, read back and handed over as base64 for the page to
// download. The reply is {"path": <the name the page asked for>, "bytes": N, "download": base64}.
// Runs on the calling thread.
std::string answer_with_download(Core& core, std::string_view name, Json args);

}  // namespace quiren

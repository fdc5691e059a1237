#include <filesystem>

#include "commands/all_commands.h"
#include "commands/app_state.h"
#include "commands/json_window.h"
#include "documents/encoding.h"
#include "documents/open.h"
#include "documents/welcome.h"
#include "formats/format_error.h"
#include "formats/screenplay.h"
#include "util/error.h"
#include "util/utf8.h"

namespace quiren {

void register_file_commands(CommandTable& table) {
  table.add("open_file", [](const Args& args, AppState& state) -> Reply {
    std::string path = args.path("path");
    const bool windowed = args.optional_boolean("json_window").value_or(false);
    drop_json_layouts_except(path);
    const FormatDescriptor* format = state.registry.detect(path);
    if (format != nullptr && format->id == "json") {
      // A page that draws big JSON a window at a time says so; everyone else gets the whole
      // text, written straight into the reply without a Json value between.
      std::error_code ec;
      const auto size = std::filesystem::file_size(path, ec);
      if (windowed && !ec && size >= kWindowedJsonBytes) return open_windowed_json(path);
      return open_whole_json(path);
    }
    return into_json(open_document(state.registry, path));
  });
  // The full screenplay model for the screenplay view, beside open_file's smaller Fountain result.
  table.add("parse_screenplay", [](const Args& args, AppState&) -> Reply {
    std::string path = args.path("path");
    std::string bytes = read_document(path);
    try {
      return parse_screenplay(bytes);
    } catch (const FormatError& e) {
      throw CommandError(e.what());
    }
  });
  table.add("open_welcome", [](const Args&, AppState& state) -> Reply { return open_welcome(state.registry); });
  // The same as open_file for a text in a legacy encoding; the file itself is never written.
  table.add("open_file_as", [](const Args& args, AppState& state) -> Reply {
    std::string path = args.path("path");
    std::string encoding = args.string("encoding");
    return into_json(open_document_as(state.registry, path, encoding));
  });
  // What a file that failed to open as UTF-8 is likely written in, for the "Open as" offer:
  // {"utf8": whether it is valid UTF-8, "encoding": a converter name or null, "confidence"}.
  table.add("detect_encoding", [](const Args& args, AppState&) -> Reply {
    std::string bytes = read_document(args.path("path"));
    Json out = Json::object();
    out["utf8"] = utf8::is_valid(bytes);
    auto detected = out["utf8"].get<bool>() ? std::nullopt : detect_encoding(bytes);
    out["encoding"] = detected ? Json(detected->name) : Json(nullptr);
    out["confidence"] = detected ? Json(detected->confidence) : Json(nullptr);
    return out;
  });
}

}  // namespace quiren

#pragma once
#include <cstdint>
#include <string>

#include "bridge/reply.h"
#include "util/json_out.h"

namespace quiren {

// From this size on, a JSON file the page asks for with `json_window` is laid out in the back
// end and drawn a window at a time: its pretty-printed text (half as long again as the file)
// never travels to the page, whose own line index over it would be a long task.
constexpr std::uint64_t kWindowedJsonBytes = 2u << 20;

// open_file's reply for such a file: {format: "Json", data: {raw: "", size_bytes, depth,
// line_count, windowed: true}}, the layout made (and checked, with the parser's errors) on the
// way, so the view's first window is at hand.
Json open_windowed_json(const std::string& path);

// open_file's reply for a whole JSON document: the parser's result, {format: "Json", data:
// {raw, size_bytes, depth}}, written straight into the reply. The file is read into memory of
// its own, so it reads as it was however it changes meanwhile, and its pages go back as the
// writer leaves them behind: the reply is nearly all that is held at the end.
Reply open_whole_json(const std::string& path);

// Frees the layouts of every document but `path`: opening another document lets a big one go
// (its index and its copy of the file), as the reader has moved on.
void drop_json_layouts_except(const std::string& path);

}  // namespace quiren

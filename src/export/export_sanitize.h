#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quiren {

// Turns an image source into what the exported page shows: a data: URL, or null to drop the
// source (the image's alt text then stands in for it).
using ImageEmbedder = std::function<std::optional<std::string>(std::string_view src)>;

// Makes a rendered body safe to stand alone: the HTML is parsed as a browser would (an HTML5
// parser), then written back keeping only an allow-list of elements and attributes. Scripts,
// styles, frames, forms, embedded objects, SVG and MathML go with their content; other unknown
// elements give up their tags but keep their text. Event-handler attributes, `javascript:` and
// other foreign URL schemes, and `url()` in inline styles never survive; image sources go
// through `embed` and nothing else.
std::string sanitize_export_html(std::string_view html, const ImageEmbedder& embed);

// The greatest element nesting the markup could produce (open tags minus closing tags, void
// elements aside): an upper bound, since the parser closes many elements by itself.
std::size_t nesting_upper_bound(std::string_view html);

}  // namespace quiren

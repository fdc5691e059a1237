#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/json_out.h"

namespace quiren {

// The per-document state kept beside a document in its ".quiren" folder. Every record is
// written with all of its members (null for an empty optional one) in the order below, and
// read strictly: a missing required member, a wrong type, an out-of-range integer or an
// unknown enumeration name makes the whole record unreadable (DecodeError). Unknown members
// are ignored.

enum class SortDirection { Asc, Desc };
// How the JSON view orders members (sorted by key, or as the file has them).
enum class KeyOrder { Sorted, File };
// Whether the YAML view shows the text or a tree of each document.
enum class DataView { Text, Tree };
// Whether plain text reads in the monospace face (the default) or the reading font.
enum class TextFace { Mono, Reading };
enum class AnnotationKind { Highlight, Note, Redline, Bookmark };

struct ViewState {
  double scroll_position = 0.0;  // 0.0–1.0 by convention; not enforced
  std::vector<std::string> collapsed_keys;
  std::optional<std::vector<std::uint16_t>> column_widths;
  std::optional<std::uint32_t> sort_column;
  std::optional<SortDirection> sort_direction;
  // Written only when set, so the sidecar of a document that never used them keeps its shape.
  std::optional<KeyOrder> key_order;
  std::optional<DataView> data_view;
  std::optional<TextFace> text_face;
  bool operator==(const ViewState&) const = default;
};

struct CoverData {
  std::optional<std::string> color;
  std::optional<std::string> image;  // relative to the .quiren folder
  std::optional<std::string> gradient;
  bool operator==(const CoverData&) const = default;
};

struct TextAnchor {
  std::uint32_t start_line = 0;
  std::uint32_t start_char = 0;
  std::uint32_t end_line = 0;
  std::uint32_t end_char = 0;
  std::string context;
  bool operator==(const TextAnchor&) const = default;
};

struct Annotation {
  std::string id;
  AnnotationKind kind = AnnotationKind::Highlight;
  TextAnchor anchor;
  std::optional<std::string> body;
  std::optional<std::string> color;
  std::string created;  // free text: never interpreted
  std::string modified;
  bool operator==(const Annotation&) const = default;
};

struct Sidecar {
  std::uint8_t version = 1;
  std::optional<ViewState> view;
  std::vector<Annotation> annotations;
  std::optional<CoverData> cover;
  bool operator==(const Sidecar&) const = default;
};

Json to_json(SortDirection d);
Json to_json(AnnotationKind k);
Json to_json(const ViewState& v);
Json to_json(const CoverData& c);
Json to_json(const TextAnchor& a);
Json to_json(const Annotation& a);
Json to_json(const Sidecar& s);

SortDirection sort_direction_from_json(const Json& j);
AnnotationKind annotation_kind_from_json(const Json& j);
ViewState view_state_from_json(const Json& j);
CoverData cover_data_from_json(const Json& j);
TextAnchor text_anchor_from_json(const Json& j);
Annotation annotation_from_json(const Json& j);
Sidecar sidecar_from_json(const Json& j);

}  // namespace quiren

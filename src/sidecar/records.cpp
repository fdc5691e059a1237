/*
 * Turns the sidecar records into JSON values and back. Writing builds each object member by member
 * in a fixed order, with nested records supplying their own values; reading walks down the same
 * way, from the sidecar to its view, annotations, anchors and cover. A reader fills a fresh record
 * and returns it only once its members have decoded, so a DecodeError thrown at any depth leaves
 * the caller without a half-read record. The name tables serve both directions, with an
 * enumerator's number as its index.
 */
#include "sidecar/records.h"

#include <array>
#include <string_view>

#include "util/decode.h"

namespace quiren {

namespace {

// An unset string becomes null while a set but empty one stays "", so the two remain distinct
// after a round trip.
Json opt(const std::optional<std::string>& s) {
  return s ? Json(*s) : Json(nullptr);
}

// A member that may be missing or null.
const Json* optional_member(const Json& object, const char* name) {
  // A missing member and a null one give the same null pointer, so the readers leave the optional
  // unset in both cases. A member that is present with the wrong type is still handed on, and its
  // decoder refuses it.
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return nullptr;
  // Points into `object` without copying, so it is valid only while that object lives unchanged.
  return &*it;
}

std::uint8_t u8(const Json& v) {
  // The test looks at how the number is stored, not at its value: 1.0 is a float and is refused as
  // a wrong type, while 256 and -1 pass here and fail the range test below.
  if (!v.is_number_integer()) decode::invalid_type(v, "u8");
  // Positive values built in code (not parsed) are signed integers in the JSON model.
  if (v.is_number_unsigned() ? v.get<std::uint64_t>() > 0xFF
                             : (v.get<std::int64_t>() < 0 || v.get<std::int64_t>() > 0xFF))
    decode::invalid_value(v, "u8");
  // The value is known to lie in 0 to 255 by now, so neither the unsigned read of a signed number
  // nor the narrowing can change it.
  return static_cast<std::uint8_t>(v.get<std::uint64_t>());
}

// Decodes an array element by element, keeping its order. An empty array gives an empty vector;
// one element that `item` refuses throws out of the loop and abandons the whole list.
template <typename T, typename Fn>
std::vector<T> list(const Json& v, Fn item) {
  if (!v.is_array()) decode::invalid_type(v, "a sequence");
  std::vector<T> out;
  out.reserve(v.size());
  for (const Json& e : v) out.push_back(item(e));
  return out;
}

// A unit enumeration travels as its variant name, matched exactly.
template <typename E, std::size_t N>
E variant(const Json& v, const char* type_name, const std::array<std::string_view, N>& names) {
  if (!v.is_string()) decode::invalid_type(v, std::string("enum ") + type_name);
  const auto& s = v.get_ref<const std::string&>();
  // The index of the matching name is cast straight to the enumerator, so a table must follow its
  // enum's declaration order: "Redline" matches at i = 2, and Redline is the third AnnotationKind.
  // Case counts, so "redline" matches nothing.
  for (std::size_t i = 0; i < N; ++i)
    if (s == names[i]) return static_cast<E>(i);
  // For two names the message ends "expected `Asc` or `Desc`"; for four it ends "expected one of
  // `Highlight`, `Note`, `Redline`, `Bookmark`".
  std::string expected;
  if (N == 2) {
    expected = "`" + std::string(names[0]) + "` or `" + std::string(names[1]) + "`";
  } else {
    expected = "one of ";
    for (std::size_t i = 0; i < N; ++i) expected += (i ? ", `" : "`") + std::string(names[i]) + "`";
  }
  throw DecodeError("unknown variant `" + s + "`, expected " + expected);
}

// Writers index these tables by enumerator and `variant` casts the index back, so a new enumerator
// needs its name at the same position. Renaming an entry makes sidecars that hold the old name
// unreadable.
constexpr std::array<std::string_view, 2> kSortDirections{"Asc", "Desc"};
constexpr std::array<std::string_view, 2> kKeyOrders{"Sorted", "File"};
constexpr std::array<std::string_view, 2> kDataViews{"Text", "Tree"};
constexpr std::array<std::string_view, 2> kTextFaces{"Mono", "Reading"};
constexpr std::array<std::string_view, 4> kAnnotationKinds{"Highlight", "Note", "Redline", "Bookmark"};

}  // namespace

Json to_json(SortDirection d) {
  return std::string(kSortDirections[static_cast<std::size_t>(d)]);
}
Json to_json(AnnotationKind k) {
  return std::string(kAnnotationKinds[static_cast<std::size_t>(k)]);
}

Json to_json(const ViewState& v) {
  Json j = Json::object();
  j["scroll_position"] = v.scroll_position;
  j["collapsed_keys"] = v.collapsed_keys;
  // Unset widths are written as null and a set but empty list as [], which the reader keeps apart.
  j["column_widths"] = v.column_widths ? Json(*v.column_widths) : Json(nullptr);
  j["sort_column"] = v.sort_column ? Json(*v.sort_column) : Json(nullptr);
  j["sort_direction"] = v.sort_direction ? to_json(*v.sort_direction) : Json(nullptr);
  // These three are left out when unset instead of written as null; reading still restores them,
  // since optional_member treats both forms alike.
  if (v.key_order) j["key_order"] = std::string(kKeyOrders[static_cast<std::size_t>(*v.key_order)]);
  if (v.data_view) j["data_view"] = std::string(kDataViews[static_cast<std::size_t>(*v.data_view)]);
  if (v.text_face) j["text_face"] = std::string(kTextFaces[static_cast<std::size_t>(*v.text_face)]);
  return j;
}

Json to_json(const CoverData& c) {
  Json j = Json::object();
  j["color"] = opt(c.color);
  j["image"] = opt(c.image);
  j["gradient"] = opt(c.gradient);
  return j;
}

Json to_json(const TextAnchor& a) {
  Json j = Json::object();
  j["start_line"] = a.start_line;
  j["start_char"] = a.start_char;
  j["end_line"] = a.end_line;
  j["end_char"] = a.end_char;
  j["context"] = a.context;
  return j;
}

Json to_json(const Annotation& a) {
  Json j = Json::object();
  j["id"] = a.id;
  j["kind"] = to_json(a.kind);
  j["anchor"] = to_json(a.anchor);
  j["body"] = opt(a.body);
  j["color"] = opt(a.color);
  j["created"] = a.created;
  j["modified"] = a.modified;
  return j;
}

Json to_json(const Sidecar& s) {
  Json j = Json::object();
  j["version"] = s.version;
  j["view"] = s.view ? to_json(*s.view) : Json(nullptr);
  // Starts as an explicit array so that a sidecar without annotations stores []. A default Json
  // would stay null, which `list` refuses on reading.
  Json annotations = Json::array();
  for (const auto& a : s.annotations) annotations.push_back(to_json(a));
  j["annotations"] = std::move(annotations);
  j["cover"] = s.cover ? to_json(*s.cover) : Json(nullptr);
  return j;
}

SortDirection sort_direction_from_json(const Json& j) {
  return variant<SortDirection>(j, "SortDirection", kSortDirections);
}

AnnotationKind annotation_kind_from_json(const Json& j) {
  return variant<AnnotationKind>(j, "AnnotationKind", kAnnotationKinds);
}

ViewState view_state_from_json(const Json& j) {
  decode::require_object(j, "struct ViewState");
  ViewState v;
  // `field` checks only that the member exists; a null gets past it and is then refused by the
  // decoder. A whole number such as 0 is accepted as a scroll position.
  v.scroll_position = decode::f64(decode::field(j, "scroll_position"));
  v.collapsed_keys = list<std::string>(decode::field(j, "collapsed_keys"), decode::string);
  // A single width above 65535 throws, and since nothing here catches it, the view and the sidecar
  // around it fail too.
  if (const Json* w = optional_member(j, "column_widths")) v.column_widths = list<std::uint16_t>(*w, decode::u16);
  if (const Json* c = optional_member(j, "sort_column")) v.sort_column = decode::u32(*c);
  if (const Json* d = optional_member(j, "sort_direction")) v.sort_direction = sort_direction_from_json(*d);
  if (const Json* k = optional_member(j, "key_order")) v.key_order = variant<KeyOrder>(*k, "KeyOrder", kKeyOrders);
  if (const Json* d = optional_member(j, "data_view")) v.data_view = variant<DataView>(*d, "DataView", kDataViews);
  if (const Json* f = optional_member(j, "text_face")) v.text_face = variant<TextFace>(*f, "TextFace", kTextFaces);
  return v;
}

// No member is required, so {} reads as a cover with nothing set.
CoverData cover_data_from_json(const Json& j) {
  decode::require_object(j, "struct CoverData");
  CoverData c;
  if (const Json* v = optional_member(j, "color")) c.color = decode::string(*v);
  if (const Json* v = optional_member(j, "image")) c.image = decode::string(*v);
  if (const Json* v = optional_member(j, "gradient")) c.gradient = decode::string(*v);
  return c;
}

TextAnchor text_anchor_from_json(const Json& j) {
  decode::require_object(j, "struct TextAnchor");
  TextAnchor a;
  // Each position is checked only for the u32 range. Start and end are not compared, so an anchor
  // that ends before it starts is read as it stands.
  a.start_line = decode::u32(decode::field(j, "start_line"));
  a.start_char = decode::u32(decode::field(j, "start_char"));
  a.end_line = decode::u32(decode::field(j, "end_line"));
  a.end_char = decode::u32(decode::field(j, "end_char"));
  a.context = decode::string(decode::field(j, "context"));
  return a;
}

Annotation annotation_from_json(const Json& j) {
  decode::require_object(j, "struct Annotation");
  Annotation a;
  a.id = decode::string(decode::field(j, "id"));
  a.kind = annotation_kind_from_json(decode::field(j, "kind"));
  a.anchor = text_anchor_from_json(decode::field(j, "anchor"));
  if (const Json* v = optional_member(j, "body")) a.body = decode::string(*v);
  if (const Json* v = optional_member(j, "color")) a.color = decode::string(*v);
  a.created = decode::string(decode::field(j, "created"));
  a.modified = decode::string(decode::field(j, "modified"));
  return a;
}

Sidecar sidecar_from_json(const Json& j) {
  decode::require_object(j, "struct Sidecar");
  Sidecar s;
  // Any version from 0 to 255 is accepted and kept; no reader here branches on it.
  s.version = u8(decode::field(j, "version"));
  if (const Json* v = optional_member(j, "view")) s.view = view_state_from_json(*v);
  // The array itself is required, even when empty, and one unreadable annotation rejects the whole
  // sidecar instead of being skipped.
  s.annotations = list<Annotation>(decode::field(j, "annotations"), annotation_from_json);
  if (const Json* c = optional_member(j, "cover")) s.cover = cover_data_from_json(*c);
  return s;
}

}  // namespace quiren

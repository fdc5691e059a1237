/*
 * Maps request paths to table entries and file names to MIME types; the lookup tries one spelling
 * of the path after another and stops at the first hit.
 */
#include "shell/common/assets.h"

#include "util/mime.h"

namespace quiren {

namespace {

const Asset* exact(std::span<const Asset> table, std::string_view path) {
  for (const Asset& a : table)
    if (a.path == path) return &a;
  return nullptr;
}

}  // namespace

const Asset* find_asset(std::span<const Asset> table, std::string_view request_path) {
  std::string path(request_path);
  if (const Asset* a = exact(table, path)) return a;
  // A request for "/help" tries "/help.html" and then "/help/index.html".
  if (const Asset* a = exact(table, path + ".html")) return a;
  if (const Asset* a = exact(table, path + "/index.html")) return a;
  return exact(table, "/index.html");
}

std::string_view mime_type_for(std::string_view path) {
  auto slash = path.rfind('/');
  // Only the last segment is searched for a dot, so "/v1.2/readme" counts as having no extension.
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return mime::kOctetStream;
  const mime::Entry* entry = mime::find(name.substr(dot + 1));
  return entry ? entry->type : mime::kOctetStream;
}

bool is_text_mime(std::string_view type) {
  return mime::is_text(type);
}

}  // namespace quiren

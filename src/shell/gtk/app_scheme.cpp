// The page's own scheme. Every file of the page comes from the table compiled into the
// executable; a path without a file of its own gets the page. The one thing read from disk is an
// image a rendered document shows, and only after the same checks quiren-web makes.
#include <libsoup/soup.h>

#include "shell/common/embedded_assets.h"
#include "shell/common/local_files.h"
#include "shell/common/page_policy.h"
#include "shell/gtk/desktop_host.h"

namespace quiren::gtk {

namespace {

void fail(WebKitURISchemeRequest* request, const char* message) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// Hands `body` to WebKit with the headers fetch() needs to see.
void respond(WebKitURISchemeRequest* request, std::string body, const std::string& mime, const std::string& policy) {
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());

  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  std::string content_type = mime + (is_text_mime(mime) ? "; charset=utf-8" : "");
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);

  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// An image inside a rendered document, by absolute path. Anything that is not a servable
// image is simply "not found", whatever the reason, so the page learns nothing else about disk.
void serve_doc_image(WebKitURISchemeRequest* request, std::string_view uri) {
  std::size_t q = uri.find('?');
  std::string_view query = q == std::string_view::npos ? std::string_view{} : uri.substr(q + 1);
  query = query.substr(0, query.find('#'));
  auto path = query_param(query, "path");
  auto image = path ? read_doc_image_for_page(*path) : std::nullopt;
  if (!image) return fail(request, "no such image");
  // Opened on its own (not in an <img>), an SVG still runs nothing.
  respond(request, std::move(image->bytes), image->mime, "default-src 'none'; style-src 'unsafe-inline'");
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (!uri || !is_app_uri(uri)) return fail(request, "unknown host");
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (path && std::string_view(path) == kDocImageRoute) return serve_doc_image(request, uri);
  const Asset* asset = find_asset(embedded_assets(), path && *path ? path : "/");
  if (!asset) return fail(request, "the page is missing from this build");

  std::string body;
  try {
    body = decompress_asset(*asset);
  } catch (const std::exception& e) {
    return fail(request, e.what());
  }
  // The policy travels with every file, the document's copy being the one that counts.
  respond(request, std::move(body), std::string(asset->mime), std::string(content_security_policy()));
}

}  // namespace

void register_app_scheme(WebKitWebContext* context) {
  std::string scheme(kAppScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace quiren::gtk

/*
 * Answers requests for the interface's scheme from the files built into the executable. A request
 * passes an address check, a lookup and decompression, in that order; failing one ends it with
 * that step's own error code, and only a request that passes all three gets a response. Nothing is
 * kept between requests.
 */
#include "shell/interface_scheme.hpp"

#include <string>

#include "app/interface_files.hpp"
#include "app/interface_origin.hpp"
#include "shell/gobject_ref.hpp"
#include "shell/interface_files_table.hpp"

namespace quorvanta::shell {
namespace {

void refuse(WebKitURISchemeRequest* request, GQuark domain, int code, const std::string& message) {
  GErrorPtr error(g_error_new_literal(domain, code, message.c_str()));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (!app::is_interface_uri(uri)) {
    refuse(request, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, std::string("not served: ") + uri);
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  // A request without a path is looked up as "/".
  const app::InterfaceFile* file = app::find_interface_file(interface_files(), path ? path : "/");
  if (file == nullptr) {
    refuse(request, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, std::string("no such file: ") + uri);
    return;
  }
  auto bytes = app::decompress(*file);
  if (!bytes) {
    refuse(request, G_IO_ERROR, G_IO_ERROR_INVALID_DATA, bytes.error());
    return;
  }
  // g_bytes_new copies the data, the stream takes its own reference to the bytes, and the response
  // one to the stream. The local handles can therefore go at the end of this function while WebKit
  // is still reading the body.
  GBytesRef body(g_bytes_new(bytes->data(), bytes->size()));
  auto stream = adopt_ref(g_memory_input_stream_new_from_bytes(body.get()));
  auto response = adopt_ref(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(bytes->size())));
  const std::string media_type(app::interface_media_type(file->path));
  webkit_uri_scheme_response_set_content_type(response.get(), media_type.c_str());
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  // The headers object is handed over to the response.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy",
                              app::kInterfaceContentSecurityPolicy);
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_interface_scheme(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, app::kInterfaceScheme, serve, nullptr, nullptr);
}

}  // namespace quorvanta::shell

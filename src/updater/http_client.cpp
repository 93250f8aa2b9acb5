#include "updater/http_client.hpp"

#include <libsoup/soup.h>

#include <memory>

namespace quorvanta::updater {
namespace {

struct ObjectUnref {
  void operator()(gpointer object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
template <typename T>
using ObjectPtr = std::unique_ptr<T, ObjectUnref>;

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct ContextRelease {
  void operator()(GMainContext* context) const {
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }
};

// libsoup runs its blocking calls on the thread's default context; each
// request gets a private one so that no other loop is disturbed.
std::unique_ptr<GMainContext, ContextRelease> private_context() {
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  return std::unique_ptr<GMainContext, ContextRelease>(context);
}

HttpFailure failure_of(const GError* error, const HttpOptions& options, HttpFailureKind otherwise) {
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
    return {HttpFailureKind::TimedOut, std::to_string(options.timeout.count()) + " seconds"};
  }
  return {otherwise, error->message};
}

}  // namespace

std::string describe_failure(const HttpFailure& failure, std::string_view service) {
  switch (failure.kind) {
    case HttpFailureKind::TimedOut:
      return std::string(service) + " did not answer within " + failure.detail;
    case HttpFailureKind::Unreachable:
      return "could not reach " + std::string(service) + ": " + failure.detail;
    case HttpFailureKind::Interrupted:
      return std::string(service) + " was cut off: " + failure.detail;
    case HttpFailureKind::InvalidAddress:
    case HttpFailureKind::Refused:
      break;
  }
  return failure.detail;
}

std::string query_escape(std::string_view value) {
  const std::string text(value);
  std::unique_ptr<char, decltype(&g_free)> escaped(g_uri_escape_string(text.c_str(), nullptr, FALSE),
                                                   g_free);
  return escaped.get();
}

std::expected<HttpStatus, HttpFailure> send(const HttpRequest& request, const HttpOptions& options,
                                            const BodySink& sink) {
  if (!request.url.starts_with("https://")) {
    return std::unexpected(HttpFailure{HttpFailureKind::InvalidAddress,
                                       "only https:// addresses are used: " + request.url});
  }
  auto context = private_context();
  const auto seconds = static_cast<guint>(options.timeout.count());
  ObjectPtr<SoupSession> session(soup_session_new_with_options(
      "timeout", seconds, "idle-timeout", seconds, "user-agent", "Quorvanta/" QUORVANTA_VERSION,
      nullptr));
  if (options.trusted_certificates) {
    GError* raw_error = nullptr;
    ObjectPtr<GTlsDatabase> database(
        g_tls_file_database_new(options.trusted_certificates->c_str(), &raw_error));
    ErrorPtr error(raw_error);
    if (!database) {
      return std::unexpected(HttpFailure{
          HttpFailureKind::Refused,
          "the trusted certificates in " + options.trusted_certificates->string() +
              " cannot be read (" + (error ? error->message : "unknown error") + ")"});
    }
    g_object_set(session.get(), "tls-database", database.get(), nullptr);
  }

  ObjectPtr<SoupMessage> message(soup_message_new(request.method.c_str(), request.url.c_str()));
  if (!message) {
    return std::unexpected(
        HttpFailure{HttpFailureKind::InvalidAddress, "not a usable address: " + request.url});
  }
  soup_message_add_flags(message.get(), SOUP_MESSAGE_NO_REDIRECT);
  SoupMessageHeaders* headers = soup_message_get_request_headers(message.get());
  for (const auto& [name, value] : request.headers) {
    soup_message_headers_replace(headers, name.c_str(), value.c_str());
  }
  if (request.body) {
    std::unique_ptr<GBytes, decltype(&g_bytes_unref)> body(
        g_bytes_new(request.body->data(), request.body->size()), g_bytes_unref);
    soup_message_set_request_body_from_bytes(message.get(), request.content_type.c_str(), body.get());
  }

  ObjectPtr<GCancellable> cancellable(g_cancellable_new());
  GError* raw_error = nullptr;
  ObjectPtr<GInputStream> stream(
      soup_session_send(session.get(), message.get(), cancellable.get(), &raw_error));
  if (!stream) {
    ErrorPtr error(raw_error);
    return std::unexpected(failure_of(error.get(), options, HttpFailureKind::Unreachable));
  }

  HttpStatus status;
  status.code = soup_message_get_status(message.get());
  const goffset length =
      soup_message_headers_get_content_length(soup_message_get_response_headers(message.get()));
  if (soup_message_headers_get_encoding(soup_message_get_response_headers(message.get())) ==
      SOUP_ENCODING_CONTENT_LENGTH) {
    status.content_length = static_cast<std::uint64_t>(length);
  }

  char buffer[65536];
  for (;;) {
    raw_error = nullptr;
    const gssize count =
        g_input_stream_read(stream.get(), buffer, sizeof buffer, cancellable.get(), &raw_error);
    if (count < 0) {
      ErrorPtr error(raw_error);
      g_input_stream_close(stream.get(), nullptr, nullptr);
      return std::unexpected(failure_of(error.get(), options, HttpFailureKind::Interrupted));
    }
    if (count == 0) break;
    if (auto taken = sink(std::string_view(buffer, static_cast<std::size_t>(count))); !taken) {
      g_cancellable_cancel(cancellable.get());
      g_input_stream_close(stream.get(), nullptr, nullptr);
      return std::unexpected(HttpFailure{HttpFailureKind::Refused, taken.error()});
    }
  }
  g_input_stream_close(stream.get(), nullptr, nullptr);
  return status;
}

std::expected<HttpResponse, HttpFailure> fetch(const HttpRequest& request, const HttpOptions& options,
                                               std::size_t max_body_bytes) {
  HttpResponse response;
  auto sent = send(request, options, [&](std::string_view piece) -> std::expected<void, std::string> {
    if (response.body.size() + piece.size() > max_body_bytes) {
      return std::unexpected("the answer is larger than " + std::to_string(max_body_bytes) + " bytes");
    }
    response.body.append(piece);
    return {};
  });
  if (!sent) return std::unexpected(sent.error());
  response.status = sent->code;
  return response;
}

}  // namespace quorvanta::updater

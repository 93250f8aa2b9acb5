/*
 * Rebuilds a web address from its parsed parts, so that what gets opened is the normalised form
 * and not the text received. Size, encoding and control characters are checked on the whole text
 * first; GLib then splits it, and scheme, host and credentials are tested before anything is
 * assembled. The host goes through detail::serialize_host, while path, query and fragment get a
 * second round of percent-encoding. The hosting check compares the finished fields, so it relies
 * on an ExternalUrl that came out of parse_external_url.
 */
#include "desktop/external_url.hpp"

#include <fmt/format.h>
#include <glib.h>

#include <array>
#include <memory>

#include "desktop/url_host.hpp"
#include "support/utf8.hpp"

namespace quorvanta::desktop {
namespace {

constexpr std::size_t kMaxUrlBytes = 4096;
constexpr std::array<std::string_view, 2> kHostingProviderHosts = {"github.com", "gitlab.com"};

struct UriDeleter {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using UriPtr = std::unique_ptr<GUri, UriDeleter>;

// Works on code points, not bytes: U+0080 to U+009F take two bytes in UTF-8, and bytes of that
// range also occur inside ordinary letters ("É" is C3 89). The caller checks that the text is
// valid UTF-8 first.
bool has_control_character(std::string_view text) {
  for (std::size_t offset = 0; offset < text.size();) {
    const auto character = support::utf8::decode_at(text, offset);
    if (character.code_point < 0x20 ||
        (character.code_point >= 0x7F && character.code_point <= 0x9F)) {
      return true;
    }
    offset += character.length;
  }
  return false;
}

std::string_view trim_spaces(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// GLib leaves a few characters raw that a browser percent-encodes in each
// part of the address; everything below U+0021 and above U+007E GLib has
// encoded already.
std::string encode_also(const char* component, std::string_view characters) {
  // A '"' in the component, for example, comes out as "%22"; existing escapes pass through
  // unchanged because '%' is in none of the three sets.
  std::string encoded;
  for (const char* c = component; *c != '\0'; ++c) {
    if (characters.find(*c) != std::string_view::npos) {
      encoded += fmt::format("%{:02X}", static_cast<unsigned char>(*c));
    } else {
      encoded.push_back(*c);
    }
  }
  return encoded;
}

constexpr std::string_view kPathAlsoEncoded = "\"<>`{}";
constexpr std::string_view kQueryAlsoEncoded = "\"<>'";
constexpr std::string_view kFragmentAlsoEncoded = "\"<>`";

int default_port(std::string_view scheme) { return scheme == "https" ? 443 : 80; }

bool is_empty(const char* text) { return text == nullptr || *text == '\0'; }

}  // namespace

std::optional<ExternalUrl> parse_external_url(std::string_view text) {
  if (text.empty() || text.size() > kMaxUrlBytes) return std::nullopt;
  if (!support::utf8::is_valid(text) || has_control_character(text)) return std::nullopt;

  // Components stay percent-encoded (GLib encodes what must be), the user
  // name and password are told apart, the default port and the "/" of an
  // empty path are filled in, and the host is left for serialize_host.
  const std::string trimmed(trim_spaces(text));
  const auto flags = static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_HAS_PASSWORD |
                                            G_URI_FLAGS_SCHEME_NORMALIZE | G_URI_FLAGS_NON_DNS);
  const UriPtr uri(g_uri_parse(trimmed.c_str(), flags, nullptr));
  if (!uri) return std::nullopt;

  ExternalUrl url;
  url.scheme = g_uri_get_scheme(uri.get());
  // Must precede default_port, which takes any scheme other than "https" for port 80.
  if (url.scheme != "http" && url.scheme != "https") return std::nullopt;
  const char* host = g_uri_get_host(uri.get());
  if (is_empty(host)) return std::nullopt;
  if (!is_empty(g_uri_get_user(uri.get())) || !is_empty(g_uri_get_password(uri.get()))) {
    return std::nullopt;
  }
  auto serialized_host = detail::serialize_host(host);
  if (!serialized_host) return std::nullopt;
  url.host = std::move(*serialized_host);

  url.serialization = url.scheme + "://" + url.host;
  const int port = g_uri_get_port(uri.get());
  // Port 443 is left out for https but written for http, where ":443" is not the default.
  if (port != default_port(url.scheme)) url.serialization += fmt::format(":{}", port);
  url.serialization += encode_also(g_uri_get_path(uri.get()), kPathAlsoEncoded);
  // Null means there is no query at all; an empty one still writes its "?". The fragment below
  // follows the same rule.
  if (const char* query = g_uri_get_query(uri.get())) {
    url.serialization += '?' + encode_also(query, kQueryAlsoEncoded);
  }
  if (const char* fragment = g_uri_get_fragment(uri.get())) {
    url.serialization += '#' + encode_also(fragment, kFragmentAlsoEncoded);
  }
  return url;
}

bool is_hosting_provider_url(const ExternalUrl& url) {
  if (url.scheme != "https") return false;
  for (const auto host : kHostingProviderHosts) {
    if (url.host == host) return true;
  }
  return false;
}

}  // namespace quorvanta::desktop

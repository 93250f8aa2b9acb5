#pragma once
// The allow-list for web addresses the interface asks us to open in the
// user's browser.

#include <optional>
#include <string>
#include <string_view>

namespace quorvanta::desktop {

// An address that passed the allow-list.
struct ExternalUrl {
  std::string scheme;         // "http" or "https"
  std::string host;           // lower case, international names in ASCII form, IPv6 in brackets
  std::string serialization;  // the normalised address: what is opened
};

// Accepts a text only when it is 1 to 4,096 bytes long, holds no control
// character (below U+0020 or from U+007F to U+009F), parses as an absolute
// http or https address with a host, and carries neither a user name nor a
// password. The parse normalises the address the way a browser does: leading
// and trailing spaces dropped, scheme and host lower-cased, characters that
// must be percent-encoded encoded, a default port dropped, an empty path
// written "/".
std::optional<ExternalUrl> parse_external_url(std::string_view text);

// True for an https address whose host is exactly one of the code-hosting
// web hosts we open pages of.
bool is_hosting_provider_url(const ExternalUrl& url);

}  // namespace quorvanta::desktop

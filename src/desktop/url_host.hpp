#pragma once
// The host part of a web address in the form a browser serialises it.

#include <optional>
#include <string>
#include <string_view>

namespace quorvanta::desktop::detail {

// `parsed_host` is the host as GLib's URI parser leaves it: percent-escapes
// other than those of unreserved characters still in place, an IPv6 literal
// without its brackets. The answer is the host lower-cased, an international
// name in its ASCII (punycode) form, an IPv6 address compressed inside
// brackets; none for a host a browser refuses (an empty one, a character that
// is not allowed in a host, an IPv6 zone, a name that does not map to ASCII).
std::optional<std::string> serialize_host(std::string_view parsed_host);

}  // namespace quorvanta::desktop::detail

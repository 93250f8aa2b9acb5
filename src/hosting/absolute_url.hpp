#pragma once
// The parts of an absolute URL that the remote check compares, read by the
// rules browsers follow (the WHATWG URL Standard) as far as those parts go:
// surrounding blanks and inner tabs and line breaks dropped, the scheme in
// lower case, user information skipped, the default port of a web scheme
// dropped, the host of a web scheme in lower case and any other host as
// written, "." and ".." path segments resolved, query and fragment cut off.
// Hosts with percent-escapes or beyond ASCII are not mapped to their domain
// form: they are kept as written.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvanta::hosting {

struct AbsoluteUrl {
  std::string scheme;
  std::optional<std::string> host;  // none for a URL without an authority
  std::optional<std::uint16_t> port;
  std::string path;
};

// Nothing for a text that is no absolute URL.
std::optional<AbsoluteUrl> parse_absolute_url(std::string_view text);

}  // namespace quorvanta::hosting

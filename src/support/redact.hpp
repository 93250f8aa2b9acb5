#pragma once
// Hiding credentials before text is shown or stored.

#include <string>
#include <string_view>

namespace quorvanta::support {

// The text with the user-info of every `scheme://` URL replaced by "***":
// "https://user:token@host/repo" becomes "https://***@host/repo" and
// "ssh://git:pw@host/r" "ssh://***@host/r". URLs without user-info and all
// other text (scp-like "git@host:r" included) stay as they are.
std::string redact_url_user_info(std::string_view text);

// Every credential this text may carry hidden, for text that is shown or
// logged: the user-info of URLs (above); a "user:secret@" before a host
// anywhere, as in scp-like addresses ("me:pw@host:repo") and in Git's own
// messages ("unable to look up me:pw@host"); a "word@" before the host Git or
// curl could not look up or reach ("unable to look up TOKEN@host"); in every
// URL, whatever the names, each query value ("?code=***&state=***"), each
// path parameter's value (";token=***") and the fragment ("#***"), and
// outside URLs each value of a "?name=value" query; and the value of an
// Authorization or Proxy-Authorization header. Scheme, host, port and path
// stay, and so does a user name alone elsewhere ("git@host:repo").
std::string redact_credentials(std::string_view text);

}  // namespace quorvanta::support

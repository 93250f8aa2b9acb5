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
// curl could not look up or reach ("unable to look up TOKEN@host"); the value
// of every query parameter whose name holds a secret's word (token, key, sig,
// signature, secret, auth, password, pass, pwd, credential: "?api_key=***");
// and the value of an Authorization or Proxy-Authorization header. A user
// name alone elsewhere ("git@host:repo") stays.
std::string redact_credentials(std::string_view text);

}  // namespace quorvanta::support

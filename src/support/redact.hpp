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

}  // namespace quorvanta::support

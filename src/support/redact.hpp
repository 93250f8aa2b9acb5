#pragma once
// Hiding credentials before text is shown or stored.

#include <string>
#include <string_view>

namespace quorvanta::support {

// The text with the user-info of every http:// and https:// URL replaced by
// "***": "https://user:token@host/repo" becomes "https://***@host/repo". URLs
// without user-info and all other text stay as they are.
std::string redact_url_user_info(std::string_view text);

}  // namespace quorvanta::support

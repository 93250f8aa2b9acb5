#pragma once
// The application handle for background threads that run outside any command
// (the remote-tag refresh, the removed-line blame). Set during set-up and
// cleared when that handle goes away; a handle set while another is stored
// is discarded.

#include <string_view>

#include "app_events/app_handle.hpp"
#include "support/json.hpp"

namespace quorvanta::references {

void set_app_handle(app_events::AppHandle& app);
// Forgets `app` if it is the stored handle; waits for an emission through it to end.
void clear_app_handle(const app_events::AppHandle& app);
// Sends an event through the stored handle; nothing when none is stored.
void emit_app_event(std::string_view event, const Json& payload);

}  // namespace quorvanta::references

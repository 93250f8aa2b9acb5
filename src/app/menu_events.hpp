#pragma once
// The menu-event handler: turns the identifier of an activated menu item into
// an event for the interface, or minimises the application window. No native
// menu is presented on this platform, so only a menu that the window layer
// chooses to show can reach it.

#include <string_view>

#include "app_events/app_handle.hpp"

namespace quorvanta::app {

// Sends the event named like the identifier with the payload null, or
// minimises the window labelled "main" when there is one; ignores any other
// identifier. Identifiers are compared byte for byte.
void handle_menu_event(app_events::AppHandle& app, std::string_view identifier);

}  // namespace quorvanta::app

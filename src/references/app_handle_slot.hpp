#pragma once
// The application handle for background threads that run outside any command
// (the remote-tag refresh). Set once during set-up; later values are discarded.

#include "app/app_handle.hpp"

namespace quorvanta::references {

void set_app_handle(app::AppHandle& app);
// Null until set-up stored the handle.
app::AppHandle* app_handle();

}  // namespace quorvanta::references

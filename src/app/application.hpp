#pragma once
// The application handle as the composition root owns it: the window layer
// and the tests create one. Going away, it first stops the background work
// that sends events through it (commit-graph upkeep, the background event
// slot), so none of that work outlives it.

#include "app_events/app_handle.hpp"

namespace quorvanta::app {

class Application final : public app_events::AppHandle {
 public:
  using AppHandle::AppHandle;
  ~Application() override;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;
};

}  // namespace quorvanta::app

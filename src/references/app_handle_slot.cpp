#include "references/app_handle_slot.hpp"

#include <atomic>

namespace quorvanta::references {
namespace {
std::atomic<app::AppHandle*> APP_HANDLE{nullptr};
}

void set_app_handle(app::AppHandle& app) {
  app::AppHandle* expected = nullptr;
  APP_HANDLE.compare_exchange_strong(expected, &app);
}

app::AppHandle* app_handle() { return APP_HANDLE.load(); }

}  // namespace quorvanta::references

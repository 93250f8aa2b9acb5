#include "app/application.hpp"

#include "commit_graph/upkeep.hpp"
#include "references/app_handle_slot.hpp"

namespace quorvanta::app {

Application::~Application() {
  commit_graph::shared_upkeep().stop_running();
  references::clear_app_handle(*this);
}

}  // namespace quorvanta::app

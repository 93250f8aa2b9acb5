#include "app/application.hpp"

#include "commit_graph/upkeep.hpp"
#include "git_command/git_command.hpp"
#include "references/app_handle_slot.hpp"

namespace quorvanta::app {

Application::~Application() {
  commit_graph::shared_upkeep().stop_running();
  references::clear_app_handle(*this);
}

void Application::prepare_git_in_background() {
  if (git_prepared_.valid()) return;
  git_prepared_ = std::async(std::launch::async, [] { (void)git_command::command(); });
}

void Application::wait_until_git_prepared() {
  if (git_prepared_.valid()) git_prepared_.wait();
}

}  // namespace quorvanta::app

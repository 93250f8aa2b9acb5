#include "app/application.hpp"

#include "commit_graph/upkeep.hpp"
#include "git_command/git_command.hpp"
#include "history/following_line_counts.hpp"
#include "history/kept_line_counts.hpp"
#include "references/app_handle_slot.hpp"

namespace quorvanta::app {

// Background work ends here, before the process takes down what it uses:
// the Git preparation, the commit-graph writes (stopped), the line counts
// that follow their pages (their events sent) and then the kept line
// counts' writer (its queued writes done).
Application::~Application() {
  wait_until_git_prepared();
  commit_graph::shared_upkeep().stop_running();
  history::finish_following_counts();
  history::KeptLineCounts::finish_process_wide();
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

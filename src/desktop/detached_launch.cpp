#include "desktop/detached_launch.hpp"

#include <system_error>
#include <thread>
#include <utility>

namespace quorvanta::desktop {

std::expected<void, std::string> launch_detached(support::ProcessSpec spec) {
  spec.stdin_mode = support::StdinMode::Inherited;
  spec.output_mode = support::OutputMode::Inherited;
  auto child = support::ChildProcess::spawn(spec);
  if (!child) return std::unexpected(child.error());
  try {
    std::thread([child = std::move(*child)]() mutable { (void)child.wait(); }).detach();
  } catch (const std::system_error& failure) {
    // Without a thread to reap it the child is killed and reaped here, as it
    // goes out of scope with the failed thread's state.
    return std::unexpected(support::system_error_text(failure.code().value()));
  }
  return {};
}

}  // namespace quorvanta::desktop

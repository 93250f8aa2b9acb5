#pragma once
// Who started a Git run: the program on its own (opening, polls, refreshes,
// history pages, details, patches, blame, probes, upkeep, the automatic
// fetch) or a user's action (every command the user starts, with every read
// it makes on its way). Only the program's own runs take the settings of
// automatic_settings.hpp; a user's action keeps Git's behaviour and is never
// declined for a setting of the repository's.
//
// The origin belongs to the thread. A thread works for the program until a
// scope says it acts for the user: the command dispatcher opens one around
// the handler of every command its table marks as a user's action, and a
// command used both ways opens the one its arguments name. Work handed to
// another thread takes the origin along with carry_origin.

#include <utility>

namespace quorvanta::git_command {

enum class RunOrigin { Program, User };

// The calling thread's origin: the program's own outside every scope.
RunOrigin current_run_origin();

inline bool program_started() { return current_run_origin() == RunOrigin::Program; }

// Sets the calling thread's origin while it lives; the one before comes back.
class ActingFor {
 public:
  explicit ActingFor(RunOrigin origin);
  ~ActingFor();
  ActingFor(const ActingFor&) = delete;
  ActingFor& operator=(const ActingFor&) = delete;

 private:
  RunOrigin previous_;
};

// `work` wrapped to run, on whatever thread calls it, with the origin of the
// thread that wraps it.
template <typename Work>
auto carry_origin(Work work) {
  return [origin = current_run_origin(), work = std::move(work)](auto&&... arguments) mutable {
    const ActingFor acting(origin);
    return work(std::forward<decltype(arguments)>(arguments)...);
  };
}

}  // namespace quorvanta::git_command

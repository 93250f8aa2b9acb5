#pragma once
// Who started a Git run: the program on its own, or a user's action (every
// command the user starts, with every read it makes on its way). The program's
// own work is of two kinds: automatic work no one waits on (opening, polls,
// counts, upkeep, probes, the automatic fetch), and the reads of what the
// user looks at (history pages, details, patches, the status, a search, a
// blame). Only the program's own runs take the settings of
// automatic_settings.hpp and the no-progress rule (bounded_read.hpp); a
// user's action keeps Git's behaviour and is never declined for a setting of
// the repository's. A paused repository declines only automatic work.
//
// The origin belongs to the thread. A thread does automatic work until a
// scope says otherwise: the command dispatcher opens one around the handler
// of every command, a user's action or a view's read as its table says, and
// a command used both ways (a poll or a look, an automatic fetch or the
// user's) opens the one its arguments name. Work handed to another thread
// takes the origin along with carry_origin.

#include <utility>

namespace quorvanta::git_command {

// Program: automatic work; View: a read of what the user looks at; User: a
// user's action.
enum class RunOrigin { Program, View, User };

// The calling thread's origin: automatic work outside every scope.
RunOrigin current_run_origin();

inline bool program_started() { return current_run_origin() != RunOrigin::User; }

// Work no one waits on, which a paused repository declines.
inline bool automatic_work() { return current_run_origin() == RunOrigin::Program; }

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
